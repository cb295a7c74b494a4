// Where the keyboard focus goes when a screen appears, and where it returns when a panel closes.

/**
 * Ref for the element that takes the focus when its screen appears: the heading or the first field. Focus that a
 * control still holds stays where it is (a tab button that switched the tab, a toggle that changed a form);
 * only focus that was lost with the previous screen moves. Stable, so React calls it once per mount.
 */
export function focusOnArrival(element: HTMLElement | null): void {
  if (element === null) return;
  const held = element.ownerDocument.activeElement;
  if (held !== null && held !== element.ownerDocument.body && held.isConnected) return;
  element.focus({ preventScroll: true });
}

// The empty vault's way to the Import card: it asks, switches tab, and the card takes the focus once drawn.
let requested = false;

export function requestImportCard(): void {
  requested = true;
}

/** True once after a request; the card clears it as it takes the focus. */
export function takeImportRequest(): boolean {
  const was = requested;
  requested = false;
  return was;
}

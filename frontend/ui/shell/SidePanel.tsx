// The side panel: a modal dialog on the inline-end edge that takes the focus and gives it back.
import * as Dialog from "@radix-ui/react-dialog";
import X from "lucide-react/icons/x";
import { useLayoutEffect, useRef } from "react";
import type { SidePanelContent } from "../screens/types";
import type { Strings } from "../text";

interface Props {
  readonly strings: Strings;
  readonly content: SidePanelContent | null;
  readonly onClose: () => void;
}

export function SidePanel({ strings, content, onClose }: Props) {
  // Closing empties the content before the dialog gives the focus back; the opener is read from what it showed.
  const shown = useRef(content);
  useLayoutEffect(() => {
    if (content !== null) shown.current = content;
  }, [content]);
  return (
    <Dialog.Root
      open={content !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="panel-overlay" />
        <Dialog.Content
          className="side-panel"
          aria-describedby={undefined}
          aria-modal="true"
          onCloseAutoFocus={(event) => {
            const opener = shown.current?.returnFocus?.();
            if (opener === null || opener === undefined) return;
            event.preventDefault();
            opener.focus();
          }}
        >
          <div className="panel-head">
            <Dialog.Title className="panel-title">
              {/* Titles are often the user's item names, in either script. */}
              <bdi>{content?.title}</bdi>
            </Dialog.Title>
            <Dialog.Close className="button ghost icon" aria-label={strings.close} title={strings.close}>
              <X aria-hidden="true" />
            </Dialog.Close>
          </div>
          <div className="panel-body">{content?.body}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

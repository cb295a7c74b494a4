// A page that holds only the item editor and its conflict screen, with a real session in the browser:
// the tests sign in through `window.editorPage` and open the editor the way the vault tab does.
import "../../../frontend/assets/app.css";
import { useReducer, useState } from "react";
import { createRoot } from "react-dom/client";
import { buildVaultSession, offlineCopySetting, type ItemKind } from "../../../frontend/session";
import type { EditorRequest } from "../../../frontend/ui/screens/editor";
import { panelContent, panelReducer } from "../../../frontend/ui/screens/vault";
import { createActionRunner } from "../../../frontend/ui/shell/runner";
import { stringsFor } from "../../../frontend/ui/text";

const session = buildVaultSession(offlineCopySetting(null), { host: null });
const runner = createActionRunner({ ready: () => true, showStatus: () => undefined, storage: null });
const strings = stringsFor("en", "linux");

declare global {
  interface Window {
    editorPage?: {
      signIn(email: string, password: string): Promise<string>;
      openNew(kind: ItemKind, sectionId: string): Promise<void>;
      openEdit(id: string): Promise<boolean>;
    };
  }
}

let open: (request: EditorRequest) => void = () => undefined;

function Page() {
  const [panel, dispatch] = useReducer(panelReducer, null);
  const [outcome, setOutcome] = useState("");
  open = (request) => {
    setOutcome("");
    dispatch({ type: "edit", request });
  };
  const end = (text: string) => {
    dispatch({ type: "close" });
    setOutcome(text);
  };
  const content = panelContent({
    panel,
    dispatch,
    session,
    strings,
    display: { shownLanguage: "en" },
    run: runner.run,
    host: null,
    offline: false,
    sections: [],
    items: null,
    reload: () => Promise.resolve(),
    ends: {
      saved: (id) => {
        end(`saved ${id}`);
      },
      cancelled: () => {
        end("cancelled");
      },
      dropped: (id) => {
        end(`dropped ${id ?? "none"}`);
      },
    },
  });
  return (
    <main>
      <output data-testid="outcome">{outcome}</output>
      {content !== null && (
        <section role="dialog" aria-label={content.title}>
          <h2 data-testid="panel-title">{content.title}</h2>
          {content.body}
        </section>
      )}
    </main>
  );
}

window.editorPage = {
  async signIn(email, password) {
    await session.ready();
    const result = await session.signIn({ email, password, replaceDevice: false });
    await session.sync(true);
    return result.error ?? result.status.state;
  },
  async openNew(kind, sectionId) {
    await session.sync(true);
    open({ detail: null, kind, sectionId, sections: await session.sections() });
  },
  async openEdit(id) {
    await session.sync(true);
    const detail = await session.item(id);
    if (detail === null) return false;
    open({ detail, kind: "login", sectionId: "", sections: await session.sections() });
    return true;
  },
};

const element = document.getElementById("root");
if (element !== null) createRoot(element).render(<Page />);

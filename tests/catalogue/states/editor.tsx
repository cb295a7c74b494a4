// The item editor for each kind, new and changed, with check errors; the conflict screen asking and after a deletion.
import { editorFields, newItemFields, type ItemFields } from "../../../frontend/items";
import type { ItemDetail } from "../../../frontend/session";
import { ConflictScreen, type EditorRequest } from "../../../frontend/ui/screens/editor";
import { panelContent } from "../../../frontend/ui/screens/vault";
import { scriptedSession, statusOf } from "../../../frontend/test-support/scripted-session";
import type { RunAction } from "../../../frontend/ui/shell/runner";
import { stringsFor, type UiLanguage } from "../../../frontend/ui/text";
import type { CatalogueState } from "../state";

const unlocked = statusOf({ state: "unlocked", email: "sara.ahmed@example.com", deviceId: null });
const session = scriptedSession({ status: unlocked, sharedVaults: 2 });
const run: RunAction = (action) => action();
const ignore = () => undefined;

// The catalogue page picks its language from the address; the panel's texts must follow it.
const language: UiLanguage =
  new URLSearchParams(typeof location === "undefined" ? "" : location.search).get("lang") === "en" ? "en" : "ar";
const strings = stringsFor(language, "linux");

const sections = [
  { id: "6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f", name: language === "ar" ? "المصارف" : "Banks" },
  { id: "7a2b3c4d-5e6f-4a7b-9c8d-1e2f3a4b5c6d", name: language === "ar" ? "العمل" : "Work" },
];

const login = {
  ...newItemFields("login"),
  name: "GitHub",
  username: "sara.ahmed@example.com",
  password: "t7#Qe9!vR2m$Lp4w",
  url: "https://github.com/login",
  notes: language === "ar" ? "حساب العمل، المفتاح في الدرج." : "Work account; the key is in the drawer.",
  importance: "important",
  favorite: true,
  folderId: sections[1]?.id ?? "",
} satisfies ItemFields;

const card = {
  ...newItemFields("card"),
  name: language === "ar" ? "بطاقة السفر" : "Travel card",
  holder: "SARA AHMED",
  number: "4111 1111 1111 1111",
  expiry: "13/2031x",
  cvv: "123",
  pin: "4821",
  bankName: language === "ar" ? "مصرف الرافدين" : "Rafidain Bank",
} satisfies ItemFields;

const bank = {
  ...newItemFields("bank"),
  name: language === "ar" ? "حساب الراتب" : "Salary account",
  holder: "Sara Ahmed",
  bankName: language === "ar" ? "مصرف بغداد" : "Bank of Baghdad",
  number: "0012345678",
  iban: "IQ98NBIQ850123456789012",
  swift: "NBIQIQBA",
  pin: "2580",
  importance: "sensitive",
} satisfies ItemFields;

function detail(fields: ItemFields, vault: string | null = null): ItemDetail {
  return { id: "3d0f7a52-98c1-4e3b-a4d2-5b6c7d8e9f01", data: { ...fields }, version: 4, vault, editable: true };
}

function editorState(
  state: string,
  request: EditorRequest,
  initial?: { readonly fields?: Partial<ItemFields>; readonly error?: string },
): CatalogueState {
  const content = panelContent({
    panel: {
      kind: "edit",
      request: initial === undefined ? request : { ...request, initial },
      returnTo: null,
      round: 0,
    },
    dispatch: ignore,
    session,
    strings,
    display: { shownLanguage: language },
    run,
    host: null,
    offline: false,
    sections: request.sections,
    items: null,
    reload: () => Promise.resolve(),
    ends: { saved: ignore, cancelled: ignore, dropped: ignore },
  });
  return {
    screen: "editor",
    state,
    script: { status: unlocked, sharedVaults: 2 },
    initial: { ...(content === null ? {} : { panel: content }), sharedVaults: 2 },
  };
}

const invalidField = (field: keyof typeof strings.fields) =>
  strings.invalidField.replace("{field}", strings.fields[field]);

const conflictBase: ItemFields = editorFields(login);
// Arabic notes end with their own full stop, beside a left-to-right address.
const mine: ItemFields = {
  ...conflictBase,
  password: "Mine-N3w!pass",
  url: "https://github.com/session",
  notes: language === "ar" ? "غيّرتها هنا." : "Changed here.",
};
const theirs: ItemFields = {
  ...conflictBase,
  password: "Th3irs#other",
  url: "https://github.com/login/new",
  notes: language === "ar" ? "غُيّرت هناك." : "Changed there.",
  favorite: false,
};

function conflictState(state: string, theirsDetail: ItemDetail | null): CatalogueState {
  return {
    screen: "conflict",
    state,
    script: { status: unlocked },
    initial: {
      panel: {
        title: strings.conflictTitle,
        body: (
          <ConflictScreen
            session={session}
            strings={strings}
            run={run}
            conflict={{
              id: "3d0f7a52-98c1-4e3b-a4d2-5b6c7d8e9f01",
              base: conflictBase,
              mine,
              attempted: mine,
              theirs: theirsDetail,
            }}
            onSaved={ignore}
            onDropped={ignore}
            onConflict={ignore}
          />
        ),
      },
    },
  };
}

export const states: readonly CatalogueState[] = [
  editorState("new-login", { detail: null, kind: "login", sectionId: sections[0]?.id ?? "", sections }),
  editorState(
    "new-card-error",
    { detail: null, kind: "card", sectionId: "", sections },
    {
      fields: { name: "   " },
      error: strings.nameRequired,
    },
  ),
  editorState("new-bank", { detail: null, kind: "bank", sectionId: "", sections }),
  editorState(
    "edit-login-error",
    { detail: detail(login), kind: "login", sectionId: "", sections },
    {
      fields: { url: "https://example.com/" },
      error: invalidField("url"),
    },
  ),
  editorState(
    "edit-card",
    { detail: detail(card), kind: "card", sectionId: "", sections },
    {
      error: invalidField("expiry"),
    },
  ),
  editorState("edit-bank-shared", {
    detail: detail(bank, language === "ar" ? "فريق المالية" : "Finance team"),
    kind: "bank",
    sectionId: "",
    sections,
  }),
  conflictState("asked", { ...detail(theirs), version: 5 }),
  conflictState("deleted", null),
];

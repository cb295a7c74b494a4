// The two base tables, each put together from its areas, as the code writes them: texts that name the
// website carry the internal mark {website}, filled from the build's service origin when a table is chosen.
import { account as arAccount } from "./ar/account";
import { editor as arEditor } from "./ar/editor";
import { errors as arErrors } from "./ar/errors";
import { exportTexts as arExport } from "./ar/export";
import { generator as arGenerator } from "./ar/generator";
import { health as arHealth } from "./ar/health";
import { importTexts as arImport } from "./ar/import";
import { settings as arSettings } from "./ar/settings";
import { shell as arShell } from "./ar/shell";
import { signIn as arSignIn } from "./ar/signIn";
import { vault as arVault } from "./ar/vault";
import { account } from "./en/account";
import { editor } from "./en/editor";
import { errors } from "./en/errors";
import { exportTexts } from "./en/export";
import { generator } from "./en/generator";
import { health } from "./en/health";
import { importTexts } from "./en/import";
import { settings } from "./en/settings";
import { shell } from "./en/shell";
import { signIn } from "./en/signIn";
import { vault } from "./en/vault";
import type { Expect, PlaceholderMismatches, TextShape } from "./shape";

export const englishTable = {
  ...shell,
  ...signIn,
  ...vault,
  ...health,
  ...editor,
  ...generator,
  ...settings,
  ...importTexts,
  ...account,
  ...exportTexts,
  ...errors,
} as const;

export const arabicTable = {
  ...arShell,
  ...arSignIn,
  ...arVault,
  ...arHealth,
  ...arEditor,
  ...arGenerator,
  ...arSettings,
  ...arImport,
  ...arAccount,
  ...arExport,
  ...arErrors,
} as const satisfies TextShape<typeof englishTable>;

/** A build error names every key path whose placeholders differ between the languages. */
export type PlaceholdersAgree = Expect<PlaceholderMismatches<typeof englishTable, typeof arabicTable>>;
export type PlaceholdersAgreeBack = Expect<PlaceholderMismatches<typeof arabicTable, typeof englishTable>>;

/** What every screen reads: a table with the same key paths in either language. */
export type Strings = TextShape<typeof englishTable>;

import type { StringTable } from "../text/strings";
import { Brand } from "./Brand";

export function LoadingScreen({ text }: { readonly text: StringTable }) {
  return (
    <main className="loading-screen" aria-busy="true">
      <Brand text={text} withCompany />
      <p className="loading-text" role="status">
        {text.loading}
      </p>
    </main>
  );
}

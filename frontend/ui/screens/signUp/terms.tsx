// The agreement's "Terms" and "Privacy Policy" as links: each opens the service's own page in the person's
// browser through the host, which holds the addresses; the page only names which.
import type { MouseEvent, ReactNode } from "react";
import { buildConfig } from "../../../config";
import type { Host, LegalPage } from "../../../session";

export interface TermsPart {
  readonly text: string;
  readonly page?: LegalPage;
}

/** The sentence cut around the first occurrence of each page's words; words not found stay plain text. */
export function termsParts(sentence: string, words: Readonly<Record<LegalPage, string>>): readonly TermsPart[] {
  const found = (Object.entries(words) as [LegalPage, string][])
    .map(([page, text]) => ({ page, text, at: text === "" ? -1 : sentence.indexOf(text) }))
    .filter((word) => word.at >= 0)
    .sort((a, b) => a.at - b.at);
  const parts: TermsPart[] = [];
  let from = 0;
  for (const word of found) {
    if (word.at < from) continue;
    if (word.at > from) parts.push({ text: sentence.slice(from, word.at) });
    parts.push({ text: word.text, page: word.page });
    from = word.at + word.text.length;
  }
  if (from < sentence.length) parts.push({ text: sentence.slice(from) });
  return parts;
}

const paths: Readonly<Record<LegalPage, string>> = { terms: "/terms", privacy: "/privacy" };

export function TermsText(props: {
  readonly sentence: string;
  readonly words: Readonly<Record<LegalPage, string>>;
  readonly host: Host | null;
}): ReactNode {
  const { host } = props;
  return termsParts(props.sentence, props.words).map((part, index) => {
    const page = part.page;
    if (page === undefined) return part.text;
    const open = (event: MouseEvent<HTMLAnchorElement>) => {
      // Inside the program the host opens the page; a plain browser follows the link itself.
      if (host === null) return;
      event.preventDefault();
      void host.openLegalPage(page);
    };
    return (
      <a
        key={index}
        className="text-link"
        href={`${buildConfig.serviceOrigin}${paths[page]}`}
        target="_blank"
        rel="noopener noreferrer"
        onClick={open}
      >
        {part.text}
      </a>
    );
  });
}

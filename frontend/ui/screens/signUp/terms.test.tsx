// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { FakeHost } from "../../../test-support/host-fake";
import { stringsFor } from "../../text";
import { TermsText, termsParts } from "./terms";

afterEach(cleanup);

describe("the agreement's links", () => {
  it.each(["en", "ar"] as const)("in %s, both link words are found in the sentence, in order", (language) => {
    const acct = stringsFor(language, "linux").acct;
    const parts = termsParts(acct.terms, { terms: acct.termsLink, privacy: acct.privacyLink });
    expect(parts.map((part) => part.text).join("")).toBe(acct.terms);
    expect(parts.filter((part) => part.page !== undefined)).toEqual([
      { text: acct.termsLink, page: "terms" },
      { text: acct.privacyLink, page: "privacy" },
    ]);
  });

  it.each([
    ["a word not in the sentence stays plain", "Read the rules.", { terms: "Terms", privacy: "Rules" }, [null]],
    ["an empty word is no link", "Terms apply.", { terms: "", privacy: "Terms" }, ["privacy", null]],
    ["only the first occurrence", "Terms and Terms.", { terms: "Terms", privacy: "Privacy" }, ["terms", null]],
  ] as const)("%s", (_, sentence, words, pages) => {
    const parts = termsParts(sentence, words);
    expect(parts.map((part) => part.text).join("")).toBe(sentence);
    expect(parts.map((part) => part.page ?? null)).toEqual(pages);
  });

  it("a link asks the host for its page and leaves the box unticked; the address is the service's own", async () => {
    const user = userEvent.setup();
    const host = new FakeHost();
    const acct = stringsFor("ar", "linux").acct;
    render(
      <label>
        <input type="checkbox" />
        <TermsText sentence={acct.terms} words={{ terms: acct.termsLink, privacy: acct.privacyLink }} host={host} />
      </label>,
    );
    const privacy = screen.getByRole("link", { name: acct.privacyLink });
    expect(new URL(privacy.getAttribute("href") ?? "").pathname).toBe("/privacy");
    await user.click(privacy);
    await user.click(screen.getByRole("link", { name: acct.termsLink }));
    expect(host.calls.map((call) => [call.name, call.args])).toEqual([
      ["open_legal_page", { page: "privacy" }],
      ["open_legal_page", { page: "terms" }],
    ]);
    expect(screen.getByRole<HTMLInputElement>("checkbox").checked).toBe(false);
  });
});

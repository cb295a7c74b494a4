// The first-run guide: four pages over everything, once per installation.
import ArrowLeft from "lucide-react/icons/arrow-left";
import ArrowRight from "lucide-react/icons/arrow-right";
import KeyRound from "lucide-react/icons/key-round";
import MonitorSmartphone from "lucide-react/icons/monitor-smartphone";
import ShieldCheck from "lucide-react/icons/shield-check";
import Vault from "lucide-react/icons/vault";
import { useEffect, useRef, useState } from "react";
import { fill, type Strings } from "../text";

const pageIcons = [ShieldCheck, Vault, MonitorSmartphone, KeyRound] as const;

interface Props {
  readonly strings: Strings;
  readonly rtl: boolean;
  readonly onDone: () => void;
  readonly initialPage?: number;
}

export function Guide({ strings, rtl, onDone, initialPage = 0 }: Props) {
  const [index, setIndex] = useState(initialPage);
  const title = useRef<HTMLHeadingElement>(null);
  const pages = strings.onboarding.desktop;
  const page = pages[index] ?? pages[0];
  const Icon = pageIcons[index] ?? ShieldCheck;
  const last = index === pages.length - 1;
  const Arrow = rtl ? ArrowLeft : ArrowRight;

  useEffect(() => {
    title.current?.focus();
  }, [index]);

  return (
    <main className="guide">
      <div className="guide-top">
        {!last && (
          <button type="button" className="button ghost small" onClick={onDone}>
            {strings.onboarding.skip}
          </button>
        )}
      </div>
      <div className="guide-page">
        <div className="guide-icon">
          <Icon aria-hidden="true" />
        </div>
        <h1 ref={title} tabIndex={-1}>
          {page.title}
        </h1>
        <p>{page.body}</p>
        <ul>
          {page.points.map((point) => (
            <li key={point}>{point}</li>
          ))}
        </ul>
      </div>
      <div className="guide-bottom">
        <div
          className="guide-dots"
          role="img"
          aria-label={fill(strings.onboarding.progress, { n: index + 1, total: pages.length })}
        >
          {pages.map((p, i) => (
            <span key={p.title} className={i === index ? "dot current" : "dot"} />
          ))}
        </div>
        <button
          type="button"
          className="button primary large"
          onClick={() => {
            if (last) onDone();
            else setIndex(index + 1);
          }}
        >
          {last ? strings.onboarding.start : strings.onboarding.next}
          {!last && <Arrow aria-hidden="true" />}
        </button>
      </div>
    </main>
  );
}

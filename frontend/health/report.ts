// The findings of every judged login, put together: reuse groups from the digests, the age rule at
// the moment asked, and what each item ignores.
import { findingKinds, isOld, type Finding } from "./rules";

/** What one login leaves for the report once opened: no password, only what was judged of it. */
export interface HealthRow {
  readonly id: string;
  readonly weak: boolean;
  /** Keyed digest of the password; null without one. */
  readonly digest: string | null;
  /** When the password last changed (ms), or null when unknown. */
  readonly changedAt: number | null;
  readonly unsafeAddress: boolean;
  readonly ignored: readonly Finding[];
}

export interface ItemHealth {
  readonly id: string;
  /** Findings that apply and are not ignored, in the view's order. */
  readonly findings: readonly Finding[];
  /** Findings that apply and are ignored. */
  readonly ignored: readonly Finding[];
  /**
   * Every item with the same password, this one included (one array shared by the group, so a large
   * group costs no copy per member); empty unless reused.
   */
  readonly sharedWith: readonly string[];
}

export interface HealthReport {
  /** Items with at least one finding, ignored or not. */
  readonly items: readonly ItemHealth[];
  /** Items per finding, ignored ones left out. */
  readonly counts: Readonly<Record<Finding, number>>;
  /** Items that share one password, two or more each. */
  readonly groups: readonly (readonly string[])[];
}

/** Rows looked at between two points where the caller may pause. */
const stepRows = 256;

/**
 * The report in steps: it yields after every few hundred rows, so a caller on the page's thread can
 * pause between them and never hold the page for long.
 */
export function* healthReportSteps(rows: readonly HealthRow[], now: number): Generator<void, HealthReport> {
  const byDigest = new Map<string, string[]>();
  for (let n = 0; n < rows.length; n++) {
    if (n % stepRows === stepRows - 1) yield;
    const row = rows[n] as HealthRow;
    if (row.digest === null) continue;
    const group = byDigest.get(row.digest);
    if (group === undefined) byDigest.set(row.digest, [row.id]);
    else group.push(row.id);
  }
  const groups: string[][] = [];
  for (const group of byDigest.values()) if (group.length > 1) groups.push(group);
  yield;
  const counts: Record<Finding, number> = { weak: 0, reused: 0, old: 0, unsafe_address: 0 };
  const items: ItemHealth[] = [];
  for (let n = 0; n < rows.length; n++) {
    if (n % stepRows === stepRows - 1) yield;
    const row = rows[n] as HealthRow;
    const group = row.digest === null ? undefined : byDigest.get(row.digest);
    const reused = group !== undefined && group.length > 1;
    const old = row.digest !== null && isOld(row.changedAt, now);
    if (!row.weak && !reused && !old && !row.unsafeAddress) continue;
    const applies: Record<Finding, boolean> = { weak: row.weak, reused, old, unsafe_address: row.unsafeAddress };
    const found = findingKinds.filter((finding) => applies[finding]);
    const findings = found.filter((finding) => !row.ignored.includes(finding));
    for (const finding of findings) counts[finding] += 1;
    items.push({
      id: row.id,
      findings,
      ignored: found.filter((finding) => row.ignored.includes(finding)),
      sharedWith: reused ? group : [],
    });
  }
  return { items, counts, groups };
}

/** The whole report at once, for a few rows. */
export function healthReport(rows: readonly HealthRow[], now: number): HealthReport {
  const steps = healthReportSteps(rows, now);
  for (;;) {
    const step = steps.next();
    if (step.done === true) return step.value;
  }
}

import type { StringTable } from "../text/strings";

interface BrandProps {
  readonly text: StringTable;
  readonly withCompany: boolean;
}

export function Brand({ text, withCompany }: BrandProps) {
  return (
    <div className="brand">
      <img className="brand-logo" src="/logo.svg" alt="" width={36} height={36} />
      <div>
        <div className="brand-name">Nuvrel</div>
        {withCompany && <div className="brand-company">{text.byTolvane}</div>}
      </div>
    </div>
  );
}

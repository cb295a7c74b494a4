// The item tiles as drawn: brand marks, symbols, emoji and letters, from what frontend/items decides.
import type { LucideIcon } from "lucide-react";
import { itemIcon } from "../../../items";
import * as tileSymbols from "./tile-symbols";

const symbols: Readonly<Partial<Record<string, LucideIcon>>> = tileSymbols;

interface Props {
  readonly item: { readonly icon: string; readonly name: string; readonly url: string };
  readonly large?: boolean;
}

export function ItemTile({ item, large = false }: Props) {
  const icon = itemIcon(item);
  const size = large ? "item-tile large" : "item-tile";
  switch (icon.kind) {
    case "brand":
      return (
        <span className={size} style={{ background: `#${icon.brand.hex}` }} aria-hidden="true">
          <svg viewBox="0 0 24 24" className="tile-mark" fill={icon.markColour} focusable="false">
            <path d={icon.brand.path} />
          </svg>
        </span>
      );
    case "symbol": {
      const Symbol = symbols[icon.name];
      return (
        <span className={size} style={{ background: icon.colour }} aria-hidden="true">
          {Symbol !== undefined && <Symbol className="tile-mark" color="#ffffff" />}
        </span>
      );
    }
    case "emoji":
      return (
        <span className={`${size} emoji`} aria-hidden="true">
          {icon.emoji}
        </span>
      );
    case "letter":
      return (
        <span className={size} style={{ background: icon.colour }} aria-hidden="true">
          {icon.letter}
        </span>
      );
  }
}

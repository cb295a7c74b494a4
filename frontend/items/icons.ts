// Which tile an item shows: a brand, a symbol, an emoji or its letter, from the icon value, the
// name and the URL.
import { brands, type Brand } from "./brands";

export const tileColours = [
  "#007a55",
  "#0069a8",
  "#7008e7",
  "#c70036",
  "#bb4d00",
  "#00786f",
  "#432dd7",
  "#a800b7",
] as const;

export const symbolNames: readonly string[] = [
  ...["Landmark", "Building2", "Building", "Store", "House", "Hotel", "Hospital", "School", "Factory", "Warehouse"],
  "Church",
  ...["Briefcase", "FileText", "Folder", "Mail", "Mailbox", "Calendar", "Calculator", "ClipboardList"],
  ...["Presentation", "Paperclip", "Printer", "Newspaper", "Handshake", "Scale", "ChartLine", "IdCard"],
  ...["CreditCard", "Wallet", "Banknote", "PiggyBank", "Coins", "Receipt", "ShoppingCart", "ShoppingBag"],
  ...["Bitcoin", "Ticket"],
  ...["Smartphone", "Phone", "Laptop", "Monitor", "Tablet", "Router", "Wifi", "Server", "Database", "Cloud"],
  ...["Tv", "Watch", "Headphones", "Camera", "Gamepad2", "Code"],
  ...["Car", "Plane", "Train", "Bus", "Truck", "Ship", "Bike", "Fuel", "HeartPulse", "Stethoscope", "Pill"],
  ...["Dumbbell", "Utensils", "Coffee", "Gift", "GraduationCap", "BookOpen", "Music", "Film", "Globe"],
  ...["MessageCircle", "Wrench", "Hammer", "Scissors"],
  ...["Key", "Lock", "Shield", "User", "Users", "Baby", "Star", "Heart", "Crown", "Trophy"],
];

export const emojiList: readonly string[] = [
  ..."🐱 🐶 🦊 🐼 🐨 🦁 🐯 🐸 🐵 🐰 🐻 🐧 🦉 🐙 🦄 🐢 🚀 🤖 👾 👻 🎃 🦸 🧙 🥷 😎 🤓 😺 🙈".split(" "),
  ..."⭐ 🌈 🔥 ⚡ 🌙 \u2600\uFE0F 🌸 🍀 🍕 🍩 ☕ 🎮 🎧 🎨 ⚽ 🏆 💎 🎁".split(" "),
];

const symbols = new Set(symbolNames);
const emoji = new Set(emojiList);

/** h = h × 31 + c over the code points of the untrimmed name, mod 2^32; the colour is entry h mod 8. */
export function tileColour(name: string): string {
  let h = 0;
  for (const c of name) h = (Math.imul(h, 31) + (c.codePointAt(0) ?? 0)) >>> 0;
  return tileColours[h % tileColours.length] ?? tileColours[0];
}

/** The first code point of the trimmed name in upper case, "?" for a blank name. */
export function tileLetter(name: string): string {
  const first = name.trim().codePointAt(0);
  return first === undefined ? "?" : String.fromCodePoint(first).toUpperCase();
}

function linear(channel: number): number {
  const c = channel / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

/** White or #111827 on a brand colour ("RRGGBB"), whichever contrasts better; ties go to white. */
export function markColour(hex: string): "#ffffff" | "#111827" {
  const value = Number.parseInt(hex, 16);
  const luminance =
    0.2126 * linear((value >> 16) & 0xff) + 0.7152 * linear((value >> 8) & 0xff) + 0.0722 * linear(value & 0xff);
  return 1.05 / (luminance + 0.05) >= (luminance + 0.05) / (0.0086 + 0.05) ? "#ffffff" : "#111827";
}

const bySlug = new Map(brands.map((brand) => [brand.slug, brand]));
const byDomain = new Map<string, Brand>();
for (const brand of brands) for (const domain of brand.domains) if (!byDomain.has(domain)) byDomain.set(domain, brand);

/** The brand of a URL's host: the longest listed domain it equals or ends in, "www." removed. */
export function brandForUrl(url: string): Brand | null {
  let host: string;
  try {
    host = new URL(url).hostname.toLowerCase();
  } catch {
    return null; // not an absolute URL, e.g. typed without a scheme
  }
  if (host.startsWith("www.")) host = host.slice(4);
  // Suffixes from the longest down, so the first listed one is the longest match.
  for (let suffix = host; ;) {
    const brand = byDomain.get(suffix);
    if (brand !== undefined) return brand;
    const dot = suffix.indexOf(".");
    if (dot === -1) return null;
    suffix = suffix.slice(dot + 1);
  }
}

export type ItemIcon =
  | { readonly kind: "letter"; readonly letter: string; readonly colour: string }
  | { readonly kind: "symbol"; readonly name: string; readonly colour: string }
  | { readonly kind: "emoji"; readonly emoji: string }
  | { readonly kind: "brand"; readonly brand: Brand; readonly markColour: "#ffffff" | "#111827" };

const slugForm = /^[a-z0-9]{1,40}$/;

function brandTile(brand: Brand): ItemIcon {
  return { kind: "brand", brand, markColour: markColour(brand.hex) };
}

export function itemIcon(item: { readonly icon: string; readonly name: string; readonly url: string }): ItemIcon {
  const letter: ItemIcon = { kind: "letter", letter: tileLetter(item.name), colour: tileColour(item.name) };
  const { icon } = item;
  if (icon === "letter") return letter;
  if (icon.startsWith("si:") && slugForm.test(icon.slice(3))) {
    const brand = bySlug.get(icon.slice(3));
    return brand === undefined ? letter : brandTile(brand);
  }
  if (icon.startsWith("lc:") && symbols.has(icon.slice(3))) {
    return { kind: "symbol", name: icon.slice(3), colour: tileColour(item.name) };
  }
  if (icon.startsWith("em:") && emoji.has(icon.slice(3))) return { kind: "emoji", emoji: icon.slice(3) };
  const brand = item.url === "" ? null : brandForUrl(item.url);
  return brand === null ? letter : brandTile(brand);
}

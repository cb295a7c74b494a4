// The item tiles as drawn: brand marks, symbols, emoji and letters, from what frontend/items decides.
import {
  Landmark,
  Building2,
  Building,
  Store,
  House,
  Hotel,
  Hospital,
  School,
  Factory,
  Warehouse,
  Church,
  Briefcase,
  FileText,
  Folder,
  Mail,
  Mailbox,
  Calendar,
  Calculator,
  ClipboardList,
  Presentation,
  Paperclip,
  Printer,
  Newspaper,
  Handshake,
  Scale,
  ChartLine,
  IdCard,
  CreditCard,
  Wallet,
  Banknote,
  PiggyBank,
  Coins,
  Receipt,
  ShoppingCart,
  ShoppingBag,
  Bitcoin,
  Ticket,
  Smartphone,
  Phone,
  Laptop,
  Monitor,
  Tablet,
  Router,
  Wifi,
  Server,
  Database,
  Cloud,
  Tv,
  Watch,
  Headphones,
  Camera,
  Gamepad2,
  Code,
  Car,
  Plane,
  Train,
  Bus,
  Truck,
  Ship,
  Bike,
  Fuel,
  HeartPulse,
  Stethoscope,
  Pill,
  Dumbbell,
  Utensils,
  Coffee,
  Gift,
  GraduationCap,
  BookOpen,
  Music,
  Film,
  Globe,
  MessageCircle,
  Wrench,
  Hammer,
  Scissors,
  Key,
  Lock,
  Shield,
  User,
  Users,
  Baby,
  Star,
  Heart,
  Crown,
  Trophy,
  type LucideIcon,
} from "lucide-react";
import { itemIcon } from "../../../items";

// Named imports only, so the bundle carries these symbols and no others.
const symbols: Readonly<Record<string, LucideIcon>> = {
  Landmark,
  Building2,
  Building,
  Store,
  House,
  Hotel,
  Hospital,
  School,
  Factory,
  Warehouse,
  Church,
  Briefcase,
  FileText,
  Folder,
  Mail,
  Mailbox,
  Calendar,
  Calculator,
  ClipboardList,
  Presentation,
  Paperclip,
  Printer,
  Newspaper,
  Handshake,
  Scale,
  ChartLine,
  IdCard,
  CreditCard,
  Wallet,
  Banknote,
  PiggyBank,
  Coins,
  Receipt,
  ShoppingCart,
  ShoppingBag,
  Bitcoin,
  Ticket,
  Smartphone,
  Phone,
  Laptop,
  Monitor,
  Tablet,
  Router,
  Wifi,
  Server,
  Database,
  Cloud,
  Tv,
  Watch,
  Headphones,
  Camera,
  Gamepad2,
  Code,
  Car,
  Plane,
  Train,
  Bus,
  Truck,
  Ship,
  Bike,
  Fuel,
  HeartPulse,
  Stethoscope,
  Pill,
  Dumbbell,
  Utensils,
  Coffee,
  Gift,
  GraduationCap,
  BookOpen,
  Music,
  Film,
  Globe,
  MessageCircle,
  Wrench,
  Hammer,
  Scissors,
  Key,
  Lock,
  Shield,
  User,
  Users,
  Baby,
  Star,
  Heart,
  Crown,
  Trophy,
};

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

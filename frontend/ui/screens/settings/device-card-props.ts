// What the cards about this computer read from the tab.
import type { TabScreenProps } from "../types";

export type DeviceCardProps = Pick<
  TabScreenProps,
  "session" | "status" | "strings" | "display" | "run" | "runner" | "host" | "update" | "showStatus"
>;

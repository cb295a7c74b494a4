import { stringTables } from "../text/strings";
import { LoadingScreen } from "./LoadingScreen";

export function App() {
  return <LoadingScreen text={stringTables.ar} />;
}

import type { TabScreenProps } from "../types";
import { Placeholder } from "../placeholder";

export function GeneratorTab({ strings }: TabScreenProps) {
  return <Placeholder title={strings.generatorTitle} />;
}

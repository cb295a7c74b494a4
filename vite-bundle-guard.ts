// The shipped page may not carry test code: a module from the test-support folder or a test file
// in the bundle fails the build, naming the module.
import type { Plugin } from "vite";

const testModule = /[\\/]frontend[\\/]test-support[\\/]|\.test\.tsx?$/;

export function isTestModule(id: string): boolean {
  return testModule.test(id.split("?")[0] ?? id);
}

export function bundleGuard(): Plugin {
  return {
    name: "nuvrel-bundle-guard",
    apply: "build",
    generateBundle() {
      const found = [...this.getModuleIds()].filter(isTestModule);
      if (found.length > 0) this.error(`test code in the page bundle: ${found.join(", ")}`);
    },
  };
}

// Type-aware strict rules for the page, the tests and the build configs.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import jsxA11y from "eslint-plugin-jsx-a11y";

const testFiles = ["**/*.test.ts", "**/*.test.tsx", "tests/**/*.ts", "frontend/test-support/**/*.ts"];

export default tseslint.config(
  { ignores: ["build*/**", "node_modules/**", "eslint.config.js"] },
  js.configs.recommended,
  ...tseslint.configs.strictTypeChecked,
  {
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname } },
    rules: {
      // Numbers read plainly in messages; objects and nullish values still may not.
      "@typescript-eslint/restrict-template-expressions": ["error", { allowNumber: true }],
      // `() => void x()` and `(v) => void (state = v)` say on purpose that nothing is returned.
      // `_` names a part taken apart only to be left out.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", destructuredArrayIgnorePattern: "^_" },
      ],
      // A variable read by a closure before its one assignment cannot be const.
      "prefer-const": ["error", { ignoreReadBeforeAssign: true }],
      "@typescript-eslint/no-confusing-void-expression": [
        "error",
        { ignoreArrowShorthand: true, ignoreVoidOperator: true },
      ],
    },
  },
  {
    // Tests index fixtures they just built, stand in for async interfaces with plain bodies,
    // compare against matchers typed as any, and guard their clean-up against set-up that failed
    // before a variable was assigned; the shipped code keeps the full rules.
    files: testFiles,
    rules: {
      "@typescript-eslint/no-non-null-assertion": "off",
      "@typescript-eslint/require-await": "off",
      "@typescript-eslint/no-unsafe-assignment": "off",
      "@typescript-eslint/no-unnecessary-condition": "off",
    },
  },
  {
    // Hooks live in .ts modules too (a hook that renders nothing needs no JSX).
    files: ["frontend/**/*.ts", "frontend/**/*.tsx"],
    plugins: { "react-hooks": reactHooks },
    rules: reactHooks.configs.recommended.rules,
  },
  { files: ["frontend/**/*.tsx"], ...jsxA11y.flatConfigs.strict },
);

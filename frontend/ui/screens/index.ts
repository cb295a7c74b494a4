// The screens the shell places; each area's folder owns its component.
export { SignInScreen } from "./signIn";
export { SignUpScreen } from "./signUp";
export { TwoFactorScreen } from "./twoFactor";
export { UnlockScreen } from "./unlock";
export { forgetVaultView, VaultTab } from "./vault";
export { TeamsTab } from "./teams";
export { GeneratorTab } from "./generator";
export { SettingsTab } from "./settings";
export type * from "./types";

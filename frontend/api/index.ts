// The service API client: transport and envelopes, vault and sign-in operations, account settings.
export { ApiClient, HelloApiClient, desktopBasePath } from "./client";
export type {
  AccountRequest,
  AutoSaveChange,
  FolderBody,
  LoginBody,
  PinSetupBody,
  SealedItemBody,
  SecondFactorBody,
  SharedItemBody,
  SignUpBody,
  SignUpLocale,
} from "./client";
export type { ApiFailure, ApiResult } from "./transport";
export { browserHttp, HttpFailure } from "./http";
export type { HttpAnswer, HttpFacility, HttpMethod, HttpRequest } from "./http";
export { isAccountPath } from "./paths";
export {
  confirmTotp,
  deleteAccount,
  disableTwoFactor,
  getPreferences,
  getRecoveryStatus,
  getTwoFactorStatus,
  getVaultKeyRecord,
  listDevices,
  revokeDevice,
  saveRecoveryKey,
  setDateLocale,
  setEmailFallback,
  setRecoveryEmail,
  startTotpSetup,
  toAccountResult,
  twoFactorCodeBody,
} from "./account";
export type {
  AccountResult,
  AccountSession,
  DeleteAccountDeps,
  DeleteAccountRequest,
  EmailFallbackChange,
  PasswordKeys,
  RecoveryKeyBody,
  SessionAccountResult,
  TwoFactorCodeBody,
} from "./account";
export * as schemas from "./schemas";
export type * from "./schemas";

export { westernDigits } from "./digits";

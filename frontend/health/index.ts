export { newDigestKey, passwordDigest, type DigestKey } from "./digest";
export { healthReport, healthReportSteps, type HealthReport, type HealthRow, type ItemHealth } from "./report";
export { healthRow } from "./rows";
export {
  findingKinds,
  ignoredFindings,
  isFinding,
  isLocalHost,
  isOld,
  isUnsafeAddress,
  isWeak,
  passwordChangedTime,
  type Finding,
} from "./rules";

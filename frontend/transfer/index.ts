// Import: read a chosen file, preview it against the open vault, then save what is missing.
export { readImportFile, csvFormats, type JsonReader, type ReadOptions } from "./read";
export { previewImport, type ImportPreview, type ImportTarget, type PreviewOutcome } from "./plan";
export {
  runImport,
  importPayload,
  type ImportProgress,
  type ImportStop,
  type RunOptions,
  type RunOutcome,
} from "./run";
export { MAX_IMPORT_BYTES } from "./types";
export type {
  ImportBatch,
  ImportEntry,
  ImportError,
  ImportFormat,
  ImportProblem,
  ImportProblemReason,
  ImportedItem,
  ReadOutcome,
} from "./types";

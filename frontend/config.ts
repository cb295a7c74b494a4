// Build settings shared with the host, fixed when the front end is built.
export interface BuildConfig {
  readonly productName: string;
  readonly version: string;
  readonly identifier: string;
  /** Scheme and host of the service, no trailing slash. */
  readonly serviceOrigin: string;
}

declare const __NUVREL_CONFIG__: BuildConfig;

export const buildConfig: BuildConfig = Object.freeze({ ...__NUVREL_CONFIG__ });

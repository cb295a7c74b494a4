// Type-level rules that keep the two tables in step: the same key paths, and per text the same placeholders.

/** The shape of a table with every text widened to `string`: what the other language must fill in. */
export type TextShape<T> = T extends string
  ? string
  : T extends readonly unknown[]
    ? { readonly [K in keyof T]: TextShape<T[K]> }
    : { readonly [K in keyof T]: TextShape<T[K]> };

/** The placeholder words of a text literal: "{count} of {total}" gives "count" | "total". */
export type Placeholders<S extends string> = S extends `${string}{${infer Word}}${infer Rest}`
  ? Word | Placeholders<Rest>
  : never;

type SameSet<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;

type Join<P extends string, K> = K extends string | number ? (P extends "" ? `${K}` : `${P}.${K}`) : never;

/** Key paths whose texts carry different placeholders in `A` and `B`; `never` when they agree. */
export type PlaceholderMismatches<A, B, P extends string = ""> = A extends string
  ? B extends string
    ? SameSet<Placeholders<A>, Placeholders<B>> extends true
      ? never
      : P
    : P
  : A extends readonly unknown[]
    ? B extends readonly unknown[]
      ? {
          [K in keyof A & `${number}`]: PlaceholderMismatches<A[K], K extends keyof B ? B[K] : never, `${P}[${K}]`>;
        }[keyof A & `${number}`]
      : P
    : {
        [K in keyof A & string]: PlaceholderMismatches<A[K], K extends keyof B ? B[K] : never, Join<P, K>>;
      }[keyof A & string];

/** Compiles only when `T` is `never`; used to turn a list of mismatching paths into a build error. */
export type Expect<T extends never> = T;

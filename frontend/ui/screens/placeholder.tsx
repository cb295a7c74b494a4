// What the shell shows for a screen until its own lands.
export function Placeholder({ title, detail }: { readonly title: string; readonly detail?: string }) {
  return (
    <section className="placeholder" aria-labelledby="placeholder-title">
      <h1 id="placeholder-title">{title}</h1>
      {detail !== undefined && <p className="ltr-value">{detail}</p>}
    </section>
  );
}

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./ui/shell/App";

const root = document.getElementById("root");
if (root !== null) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

import { useEffect, useRef, type ReactNode } from "react";
import { texts } from "../text/texts";
import type { SurroundWord } from "../appearance/ui";

export function useWindowTitle(title: string | null | undefined): void {
  useEffect(() => {
    if (title) document.title = texts.common.windowTitle(title);
  }, [title]);
}

export function TitleBar({ title, context, tools }: { title: ReactNode; context?: ReactNode; tools?: ReactNode }) {
  return (
    <header className="title-bar">
      <h1 className="t-title">{title}</h1>
      {context !== undefined && <span className="title-context t-data t-trunc">{context}</span>}
      {tools !== undefined && <div className="title-tools">{tools}</div>}
    </header>
  );
}

export interface PageFrameProps {
  title: string;
  context?: ReactNode;
  tools?: ReactNode;
  children?: ReactNode;
  flush?: boolean;
  output?: ReactNode;
}

export function PageFrame({ title, context, tools, children, flush, output }: PageFrameProps) {
  useWindowTitle(title);
  return (
    <div className={`stage${output ? " stage-with-output" : ""}`}>
      <TitleBar title={title} context={context} tools={tools} />
      <main
        id="main"
        className={`page${flush ? " page-flush" : ""}`}
        data-region="preview"
        tabIndex={-1}
        aria-label={texts.common.region.main}
      >
        {children}
      </main>
      {output}
    </div>
  );
}

export interface BenchFrameProps {
  title: string;
  context?: ReactNode;
  tools?: ReactNode;
  preview: ReactNode;
  inspector?: ReactNode;
  inspectorTitle?: string;
  inspectorHead?: ReactNode;
  // A new value scrolls the inspector back to its top.
  inspectorScrollKey?: string;
  output?: ReactNode;
  surround?: SurroundWord;
  previewLabel?: string;
  previewNote?: ReactNode;
}

export function BenchFrame({
  title,
  context,
  tools,
  preview,
  inspector,
  inspectorTitle,
  inspectorHead,
  inspectorScrollKey,
  output,
  surround,
  previewLabel,
  previewNote,
}: BenchFrameProps) {
  useWindowTitle(title);
  const inspectorBody = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (inspectorBody.current) inspectorBody.current.scrollTop = 0;
  }, [inspectorScrollKey]);
  const inspectorName = inspectorTitle ?? texts.common.region.inspector;
  return (
    <div className={`stage${output ? " stage-with-output" : ""}`}>
      <TitleBar title={title} context={context} tools={tools} />
      <div className="bench">
        <main
          id="main"
          className="preview"
          data-region="preview"
          tabIndex={-1}
          aria-label={previewLabel ?? texts.common.region.preview}
          data-umfeld={surround}
        >
          <div className="preview-content">{preview}</div>
          {previewNote !== undefined && <p className="preview-note t-data">{previewNote}</p>}
        </main>
        <aside className="inspector" data-region="inspector" tabIndex={-1} aria-label={inspectorName}>
          <div className="inspector-head">
            <h2 className="t-label">{inspectorName}</h2>
            {inspectorHead}
          </div>
          <div className="inspector-body" ref={inspectorBody}>
            {inspector}
          </div>
        </aside>
      </div>
      {output}
    </div>
  );
}

export function LoadingFrame() {
  return (
    <div className="stage" aria-busy="true">
      <header className="title-bar" />
      <main id="main" className="page" data-region="preview" tabIndex={-1} aria-label={texts.common.region.main} />
    </div>
  );
}

import { Component, type ErrorInfo, type ReactNode } from "react";
import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import { Notice } from "../controls/Status";
import { navigate } from "./router";
import { START_PATH } from "./routes";

interface Props {
  resetKey?: string;
  children: ReactNode;
}

interface State {
  error: Error | null;
  key: string | undefined;
}

const t = texts.common.errorBoundary;

function asError(e: unknown): Error {
  return e instanceof Error ? e : new Error(String(e));
}

export function errorDetails(e: Error): string {
  return `${e.name}: ${e.message}\n${e.stack ?? ""}`;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, key: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: asError(error) };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (props.resetKey !== state.key) return { key: props.resetKey, error: null };
    return null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("Bildschirm abgestürzt", error, info.componentStack);
  }

  private reset = () => this.setState({ error: null });

  private home = () => {
    navigate(START_PATH);
    this.setState({ error: null });
  };

  private copy = () => {
    const e = this.state.error;
    if (!e) return;
    void navigator.clipboard?.writeText(errorDetails(e)).catch(() => {});
  };

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <main
        id="main"
        className="page crash"
        data-region="preview"
        tabIndex={-1}
        aria-label={texts.common.region.main}
        data-testid="crash"
      >
        <h1 className="t-title">{t.title}</h1>
        <Notice
          kind="error"
          title={t.title}
          text={t.text}
          actions={
            <>
              <Button variant="primary" onClick={this.reset}>
                {t.reload}
              </Button>
              <Button onClick={this.home}>{t.home}</Button>
              <Button variant="text" onClick={this.copy}>
                {t.copyDetails}
              </Button>
            </>
          }
        />
        <pre className="crash-message t-data selectable">{error.message}</pre>
      </main>
    );
  }
}

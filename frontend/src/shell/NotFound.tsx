import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import { PageFrame } from "../controls/Frames";
import { navigate } from "./router";
import { START_PATH } from "./routes";

const t = texts.shell.notFound;

export function NotFoundPage() {
  return (
    <PageFrame title={t.title}>
      <div className="not-found" data-testid="not-found">
        <p className="t-read">{t.text}</p>
        <Button variant="primary" onClick={() => navigate(START_PATH)}>
          {t.home}
        </Button>
      </div>
    </PageFrame>
  );
}

// What an editor says about its project document: a file it cannot open (it
// stays as it is), or a colleague's newer save that is now shown.
import { texts } from "../text/texts";
import { Button } from "../controls/Button";
import { Notice } from "../controls/Status";
import { describeAppError } from "../ipc/errors";
import type { DocumentProblem } from "./projectDocument";

const dt = texts.document;

function fileName(relPath: string): string {
  return relPath.split(/[\\/]/).pop() ?? relPath;
}

// Without `onSaveAsNew` the notice offers no new document (the editor has no
// template to make one of yet).
export function DocumentNotice(props: {
  problem: DocumentProblem | null;
  onSaveAsNew?: () => void;
  onDismiss?: () => void;
}) {
  const { problem, onSaveAsNew, onDismiss } = props;
  if (!problem) return null;
  const name = fileName(problem.key.relPath);
  if (problem.kind === "unreadable") {
    return (
      <div data-testid="document-unreadable">
        <Notice
          kind="error"
          title={dt.unreadableTitle}
          text={dt.unreadableText(name, describeAppError(problem.error).text)}
          actions={
            onSaveAsNew && (
              <Button variant="text" onClick={onSaveAsNew}>
                {dt.startNew}
              </Button>
            )
          }
        />
      </div>
    );
  }
  return (
    <div data-testid="document-changed">
      <Notice
        kind="warn"
        role="alert"
        title={dt.changedTitle}
        text={dt.changedText(name)}
        actions={
          <>
            {onSaveAsNew && (
              <Button variant="text" onClick={onSaveAsNew}>
                {dt.saveMineAsNew}
              </Button>
            )}
            {onDismiss && (
              <Button variant="text" onClick={onDismiss}>
                {dt.dismiss}
              </Button>
            )}
          </>
        }
      />
    </div>
  );
}

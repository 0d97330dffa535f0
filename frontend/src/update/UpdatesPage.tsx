// The updates section on a page of its own, until the settings page frames it.
import { PageFrame } from "../controls/Frames";
import { texts } from "../text/texts";
import { UpdateSection } from "./UpdateSection";

export default function UpdatesPage() {
  return (
    <PageFrame title={texts.nav.settings}>
      <UpdateSection />
    </PageFrame>
  );
}

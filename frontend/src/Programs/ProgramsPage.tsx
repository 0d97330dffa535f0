// "/programme" lists the catalog's programs; "/programme/{id}" is one program's detail page.
import { useLocation } from "../shell/router";
import { ProgramDetail } from "./ProgramDetail";
import { ProgramList } from "./ProgramList";
import "../styles/programs.css";

export const PROGRAMS_PATH = "/programme";

export function programIdOf(pathname: string): string | null {
  if (!pathname.startsWith(PROGRAMS_PATH + "/")) return null;
  const rest = pathname.slice(PROGRAMS_PATH.length + 1);
  if (rest === "") return null;
  try {
    return decodeURIComponent(rest.split("/")[0]!);
  } catch {
    return rest.split("/")[0]!;
  }
}

export default function ProgramsPage() {
  const { pathname } = useLocation();
  const id = programIdOf(pathname);
  return id === null ? <ProgramList /> : <ProgramDetail key={id} programId={id} />;
}

// Icons: the icon set's regular weight for everything, the filled weight for the
// three status marks, and a few drawn ones the set lacks. All are decorative.
import type { ComponentType, SVGProps } from "react";
import type { IconProps } from "@phosphor-icons/react/dist/lib/types";
import { HouseIcon } from "@phosphor-icons/react/dist/csr/House";
import { BooksIcon } from "@phosphor-icons/react/dist/csr/Books";
import { SquaresFourIcon } from "@phosphor-icons/react/dist/csr/SquaresFour";
import { PrinterIcon } from "@phosphor-icons/react/dist/csr/Printer";
import { TShirtIcon } from "@phosphor-icons/react/dist/csr/TShirt";
import { ImagesSquareIcon } from "@phosphor-icons/react/dist/csr/ImagesSquare";
import { ScissorsIcon } from "@phosphor-icons/react/dist/csr/Scissors";
import { GearIcon } from "@phosphor-icons/react/dist/csr/Gear";
import { StackIcon } from "@phosphor-icons/react/dist/csr/Stack";
import { XIcon } from "@phosphor-icons/react/dist/csr/X";
import { DotsThreeIcon } from "@phosphor-icons/react/dist/csr/DotsThree";
import { CaretDownIcon } from "@phosphor-icons/react/dist/csr/CaretDown";
import { CheckIcon } from "@phosphor-icons/react/dist/csr/Check";
import { MinusIcon } from "@phosphor-icons/react/dist/csr/Minus";
import { MagnifyingGlassIcon } from "@phosphor-icons/react/dist/csr/MagnifyingGlass";
import { CheckSquareIcon } from "@phosphor-icons/react/dist/csr/CheckSquare";
import { WarningIcon } from "@phosphor-icons/react/dist/csr/Warning";
import { WarningOctagonIcon } from "@phosphor-icons/react/dist/csr/WarningOctagon";
import { InfoIcon } from "@phosphor-icons/react/dist/csr/Info";
import { ArrowLeftIcon } from "@phosphor-icons/react/dist/csr/ArrowLeft";
import { ArrowSquareOutIcon } from "@phosphor-icons/react/dist/csr/ArrowSquareOut";
import { PlusIcon } from "@phosphor-icons/react/dist/csr/Plus";
import { CaretLeftIcon } from "@phosphor-icons/react/dist/csr/CaretLeft";
import { CaretRightIcon } from "@phosphor-icons/react/dist/csr/CaretRight";

export type Icon = ComponentType<IconProps>;

export const icons = {
  home: HouseIcon,
  library: BooksIcon,
  programs: SquaresFourIcon,
  print: PrinterIcon,
  mockup: TShirtIcon,
  social: ImagesSquareIcon,
  cutout: ScissorsIcon,
  settings: GearIcon,
  jobs: StackIcon,
  close: XIcon,
  more: DotsThreeIcon,
  caret: CaretDownIcon,
  check: CheckIcon,
  minus: MinusIcon,
  search: MagnifyingGlassIcon,
  back: ArrowLeftIcon,
  external: ArrowSquareOutIcon,
  plus: PlusIcon,
  previous: CaretLeftIcon,
  next: CaretRightIcon,
} satisfies Record<string, Icon>;

export type StatusKind = "ok" | "warn" | "error" | "open" | "info" | "plain";

interface DrawnProps extends SVGProps<SVGSVGElement> {
  size?: number;
}

function Drawn({ size = 16, children, ...rest }: DrawnProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 256 256"
      fill="none"
      stroke="currentColor"
      strokeWidth={16}
      strokeLinecap="square"
      strokeLinejoin="miter"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      {children}
    </svg>
  );
}

export const DashedSquareIcon = (p: DrawnProps) => (
  <Drawn {...p}>
    <rect x="32" y="32" width="192" height="192" strokeDasharray="32 24" />
  </Drawn>
);

export const PortraitMarksIcon = (p: DrawnProps) => (
  <Drawn {...p}>
    <rect x="56" y="24" width="144" height="208" />
    <path d="M128 24v24M128 208v24M56 128h24M176 128h24" />
  </Drawn>
);

export const SafeZoneIcon = (p: DrawnProps) => (
  <Drawn {...p}>
    <rect x="24" y="24" width="208" height="208" />
    <rect x="72" y="72" width="112" height="112" strokeDasharray="24 16" />
  </Drawn>
);

export const MeasureIcon = (p: DrawnProps) => (
  <Drawn {...p}>
    <path d="M24 128h208M24 96v64M232 96v64M76 128v-24M128 128v-32M180 128v-24" />
  </Drawn>
);

export const SplitSquareIcon = (p: DrawnProps) => (
  <Drawn {...p}>
    <rect x="128" y="32" width="96" height="192" fill="currentColor" fillOpacity={0.35} stroke="none" />
    <rect x="32" y="32" width="192" height="192" />
    <path d="M128 32v192" />
  </Drawn>
);

export function StatusIcon({ kind, size = 16 }: { kind: StatusKind; size?: number }) {
  const common = { size, "aria-hidden": true, focusable: false } as const;
  switch (kind) {
    case "ok":
      return <CheckSquareIcon weight="fill" {...common} />;
    case "warn":
      return <WarningIcon weight="fill" {...common} />;
    case "error":
      return <WarningOctagonIcon weight="fill" {...common} />;
    case "info":
      return <InfoIcon {...common} />;
    default:
      return <DashedSquareIcon size={size} />;
  }
}

export function Glyph({ icon: I, size = 16 }: { icon: Icon; size?: number }) {
  return <I size={size} aria-hidden focusable={false} />;
}

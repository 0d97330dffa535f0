import { useEffect, useId, useRef, useState, type InputHTMLAttributes, type ReactNode } from "react";
import * as RSlider from "@radix-ui/react-slider";
import * as ToggleGroup from "@radix-ui/react-toggle-group";
import * as RadioGroup from "@radix-ui/react-radio-group";
import { icons, Glyph, StatusIcon } from "./icons";

export interface FieldProps {
  label: ReactNode;
  help?: ReactNode;
  error?: ReactNode;
  children: (ids: { controlId: string; describedBy: string | undefined }) => ReactNode;
  className?: string;
}

export function Field({ label, help, error, children, className }: FieldProps) {
  const controlId = useId();
  const helpId = useId();
  const errorId = useId();
  const describedBy = [help ? helpId : null, error ? errorId : null].filter(Boolean).join(" ") || undefined;
  return (
    <div className={["field", className].filter(Boolean).join(" ")}>
      <label className="field-label t-label" htmlFor={controlId}>
        {label}
      </label>
      {children({ controlId, describedBy })}
      {help && (
        <p id={helpId} className="field-help t-mute">
          {help}
        </p>
      )}
      {error && (
        <p id={errorId} className="field-error" role="alert">
          <StatusIcon kind="error" />
          <span>{error}</span>
        </p>
      )}
    </div>
  );
}

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "onChange" | "value"> {
  label: ReactNode;
  value: string;
  onChange: (text: string) => void;
  help?: ReactNode;
  error?: ReactNode;
  mono?: boolean;
  unit?: ReactNode;
}

export function TextField({ label, value, onChange, help, error, mono, unit, className, ...rest }: TextFieldProps) {
  return (
    <Field label={label} help={help} error={error} className={className}>
      {({ controlId, describedBy }) => (
        <div className={["input-row", error && "input-invalid"].filter(Boolean).join(" ")}>
          <input
            id={controlId}
            className={["input", mono && "t-data"].filter(Boolean).join(" ")}
            value={value}
            onChange={(e) => onChange(e.target.value)}
            aria-describedby={describedBy}
            aria-invalid={error ? true : undefined}
            {...rest}
          />
          {unit !== undefined && <span className="input-unit t-data">{unit}</span>}
        </div>
      )}
    </Field>
  );
}

export interface NumberFieldProps extends Omit<TextFieldProps, "value" | "onChange"> {
  value: number;
  // The value's own form, shown whenever the field is not being typed in.
  format: (value: number) => string;
  // The value an edit applies (already clamped to the field's range), or null
  // while the text is no number yet.
  parse: (text: string) => number | null;
  onChange: (value: number) => void;
}

// A number typed as text. Each edit that parses is applied at once, but the
// field keeps the text as typed while it has focus, even where the applied value
// was clamped: writing "20,0" back after the first "1" would garble what follows.
// The value's own form shows on leaving, and at once when the value changes from
// elsewhere.
export function NumberField({ value, format, parse, onChange, onFocus, onBlur, ...rest }: NumberFieldProps) {
  const shown = format(value);
  const [text, setText] = useState(shown);
  const typing = useRef(false);
  // The form of the value the last edit applied.
  const applied = useRef<string | null>(null);
  useEffect(() => {
    if (typing.current && applied.current === shown) return;
    setText(shown);
  }, [shown]);
  return (
    <TextField
      {...rest}
      value={text}
      onFocus={(e) => {
        typing.current = true;
        onFocus?.(e);
      }}
      onChange={(t) => {
        setText(t);
        const v = parse(t);
        if (v === null) return;
        applied.current = format(v);
        onChange(v);
      }}
      onBlur={(e) => {
        typing.current = false;
        applied.current = null;
        setText(shown);
        onBlur?.(e);
      }}
    />
  );
}

export interface SelectOption {
  value: string;
  label: string;
  disabled?: boolean;
}

export function SelectField({
  label,
  value,
  onChange,
  options,
  hideLabel,
  help,
  disabled,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  options: SelectOption[];
  hideLabel?: boolean;
  help?: ReactNode;
  disabled?: boolean;
}) {
  // A shortened choice can still be read whole.
  const chosen = options.find((o) => o.value === value)?.label;
  const select = (id?: string, describedBy?: string) => (
    <div className="select">
      <select
        id={id}
        value={value}
        title={chosen}
        disabled={disabled}
        aria-label={hideLabel ? label : undefined}
        aria-describedby={describedBy}
        onChange={(e) => onChange(e.target.value)}
      >
        {options.map((o) => (
          <option key={o.value} value={o.value} disabled={o.disabled}>
            {o.label}
          </option>
        ))}
      </select>
      <Glyph icon={icons.caret} />
    </div>
  );
  if (hideLabel) return select();
  return (
    <Field label={label} help={help}>
      {({ controlId, describedBy }) => select(controlId, describedBy)}
    </Field>
  );
}

export function Checkbox({
  checked,
  onChange,
  children,
  disabled,
  indeterminate,
  describedBy,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  children?: ReactNode;
  disabled?: boolean;
  indeterminate?: boolean;
  describedBy?: string;
}) {
  const [own, setOwn] = useState(checked);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => setOwn(checked), [checked]);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = !!indeterminate;
  }, [indeterminate]);
  return (
    <label className={["checkbox", disabled && "is-disabled"].filter(Boolean).join(" ")}>
      <input
        ref={ref}
        type="checkbox"
        checked={own}
        disabled={disabled}
        aria-describedby={describedBy}
        onChange={(e) => {
          setOwn(e.target.checked);
          onChange(e.target.checked);
        }}
      />
      <span className="checkbox-box" aria-hidden="true">
        {indeterminate ? <Glyph icon={icons.minus} /> : own ? <Glyph icon={icons.check} /> : null}
      </span>
      {children !== undefined && <span className="checkbox-text">{children}</span>}
    </label>
  );
}

export interface SegmentedOption {
  value: string;
  label: ReactNode;
  disabled?: boolean;
  title?: string;
}

export function Segmented({
  value,
  onChange,
  options,
  label,
}: {
  value: string;
  onChange: (value: string) => void;
  options: SegmentedOption[];
  label: string;
}) {
  return (
    <ToggleGroup.Root
      type="single"
      className="segmented"
      value={value}
      aria-label={label}
      // Choosing the active option again keeps it.
      onValueChange={(v) => {
        if (v) onChange(v);
      }}
    >
      {options.map((o) => (
        <ToggleGroup.Item key={o.value} value={o.value} disabled={o.disabled} title={o.title} className="segmented-item">
          {o.label}
        </ToggleGroup.Item>
      ))}
    </ToggleGroup.Root>
  );
}

export interface SwatchOption {
  value: string;
  name: string;
  color: string;
  on?: string;
}

export function Swatches({
  value,
  onChange,
  options,
  label,
}: {
  value: string;
  onChange: (value: string) => void;
  options: SwatchOption[];
  label: string;
}) {
  return (
    <RadioGroup.Root className="swatches" value={value} onValueChange={onChange} aria-label={label}>
      {options.map((o) => (
        <RadioGroup.Item
          key={o.value}
          value={o.value}
          aria-label={o.name}
          className="swatch"
          style={{ background: o.color, color: o.on ?? "var(--c-ink)" }}
        >
          <RadioGroup.Indicator className="swatch-check">
            <Glyph icon={icons.check} />
          </RadioGroup.Indicator>
        </RadioGroup.Item>
      ))}
    </RadioGroup.Root>
  );
}

export function Slider({
  value,
  min,
  max,
  step = 1,
  onChange,
  label,
  valueText,
  disabled,
}: {
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange: (value: number) => void;
  label: string;
  valueText?: string;
  disabled?: boolean;
}) {
  return (
    <RSlider.Root
      className="slider"
      value={[value]}
      min={min}
      max={max}
      step={step}
      disabled={disabled}
      onValueChange={(v) => {
        if (v[0] !== undefined) onChange(v[0]);
      }}
    >
      <RSlider.Track className="slider-track">
        <RSlider.Range className="slider-range" />
      </RSlider.Track>
      <RSlider.Thumb className="slider-thumb" aria-label={label} aria-valuetext={valueText} />
    </RSlider.Root>
  );
}

import { afterEach, describe, expect, it, vi } from "vitest";
import { render, waitFor } from "@testing-library/react";
import { MockupPreview } from "./MockupPreview";
import type { MockupRenderClient, ShownUpdate } from "./renderClient";
import { fakeBitmap } from "./testFakes";
import { input } from "./testTemplates";

afterEach(() => vi.restoreAllMocks());

describe("mockup preview", () => {
  it("asks for each picture as a change of the one on the canvas and paints the box in place", async () => {
    const draws: string[] = [];
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
      () =>
        ({
          clearRect: (x: number, y: number, w: number, h: number) => draws.push(`clear ${x},${y},${w},${h}`),
          drawImage: (b: ImageBitmap, x: number, y: number) => draws.push(`draw ${b.width}x${b.height} at ${x},${y}`),
        }) as never,
    );
    const answers: ShownUpdate[] = [
      { bitmap: fakeBitmap(600, 750), x: 0, y: 0, width: 600, height: 750, id: 1 },
      { bitmap: fakeBitmap(50, 40), x: 200, y: 100, width: 600, height: 750, id: 2 },
      // A box of a picture of another size cannot go onto this canvas.
      { bitmap: fakeBitmap(50, 40), x: 10, y: 10, width: 800, height: 1000, id: 3 },
      { bitmap: fakeBitmap(600, 750), x: 0, y: 0, width: 600, height: 750, id: 4 },
    ];
    const onto: (number | null | undefined)[] = [];
    const client = {
      renderUpdate: vi.fn((_input: unknown, options: { onto?: number | null }) => {
        onto.push(options.onto);
        return Promise.resolve(answers[onto.length - 1]!);
      }),
    } as unknown as MockupRenderClient;
    const at = (widthMm: number) => input({ placement: { widthMm, offsetTopMm: 60, offsetCenterMm: 0 } });
    const view = render(<MockupPreview client={client} input={at(280)} label="Shirt" />);
    const canvas = () => view.getByTestId("mockup-canvas") as HTMLCanvasElement;
    await waitFor(() => expect(canvas().dataset.serial).toBe("1"));
    view.rerender(<MockupPreview client={client} input={at(250)} label="Shirt" />);
    await waitFor(() => expect(canvas().dataset.serial).toBe("2"));
    view.rerender(<MockupPreview client={client} input={at(220)} label="Shirt" />);
    await waitFor(() => expect(onto).toHaveLength(3));
    view.rerender(<MockupPreview client={client} input={at(200)} label="Shirt" />);
    await waitFor(() => expect(canvas().dataset.serial).toBe("3"));

    expect(onto).toEqual([null, 1, 2, null]);
    expect(draws).toEqual([
      "clear 0,0,600,750",
      "draw 600x750 at 0,0",
      "clear 200,100,50,40",
      "draw 50x40 at 200,100",
      "clear 0,0,600,750",
      "draw 600x750 at 0,0",
    ]);
    expect([canvas().width, canvas().height]).toEqual([600, 750]);
    for (const a of answers) expect(a.bitmap.close).toHaveBeenCalled();
  });
});

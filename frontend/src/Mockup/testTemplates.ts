// Small templates and colours for the engine's tests.
import type { GarmentColor, MockupInput, MockupTemplate, MockupVariant } from "./types";

export const teeTemplate: MockupTemplate = {
  id: "tee-front",
  title: "Shirt vorne",
  product: "tee",
  view: "front",
  canvas: { width: 1200, height: 1500 },
  printProfileId: "shirtigo-tee-front",
  printArea: {
    quad: [
      { x: 420, y: 330 },
      { x: 780, y: 330 },
      { x: 780, y: 821 },
      { x: 420, y: 821 },
    ],
  },
  displaceStrengthPx: 12,
  variants: [
    {
      exposure: "light",
      colorIds: ["weiss"],
      layers: {
        mask: "a/mask.png",
        shade: "a/shade.png",
        light: "a/light.png",
        displace: "a/displace.png",
        texture: "c/texture.png",
        heather: "c/heather.png",
        background: "c/scene.png",
      },
    },
    {
      exposure: "dark",
      colorIds: ["schwarz"],
      layers: {
        mask: "a/mask.png",
        shade: "a/shade-dark.png",
        light: "a/light-dark.png",
        displace: null,
        texture: null,
        heather: null,
        background: null,
      },
    },
  ],
};

// The template's two shots: light first, dark second.
export const [lightShot, darkShot] = teeTemplate.variants as [MockupVariant, MockupVariant];

export function garment(id: string, textileHex: string, heather = false): GarmentColor {
  return { id, name: id, hex: textileHex, textileHex, heather, textOnGarment: "#ffffff" };
}

export function input(over: Partial<MockupInput> = {}): MockupInput {
  return {
    template: teeTemplate,
    colorId: "weiss",
    garment: garment("weiss", "#ffffff"),
    printAreaMm: { width: 300, height: 400 },
    designUrl: "vxfile://d/motiv.png",
    placement: { widthMm: 280, offsetTopMm: 60, offsetCenterMm: 0 },
    background: { kind: "transparent" },
    output: { width: 1200, height: 1500 },
    ...over,
  };
}

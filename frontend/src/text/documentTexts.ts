// The texts of the editors' project documents (mockup and social pages alike).
export const documentTexts = {
  unreadableTitle: "Dieses Dokument lässt sich nicht öffnen",
  unreadableText: (name: string, reason: string) =>
    `${name}: ${reason} Die Datei bleibt, wie sie ist: Änderungen hier werden nicht darin gespeichert.`,
  startNew: "Neues Dokument anlegen",
  changedTitle: "Jemand anderes hat dieses Dokument inzwischen gespeichert",
  changedText: (name: string) =>
    `Dieser neuere Stand von ${name} ist jetzt geladen. Deine letzte Änderung wurde nicht darübergespeichert: Gib sie noch einmal ein oder speichere deine Fassung unter neuem Namen.`,
  saveMineAsNew: "Unter neuem Namen speichern",
  dismiss: "Verstanden",
};

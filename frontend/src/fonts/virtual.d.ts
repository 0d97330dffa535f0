// The licence texts the build puts into the script bundle, by file name.
declare module "virtual:font-licenses" {
  const texts: Readonly<Record<string, string>>;
  export default texts;
}

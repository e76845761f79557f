// Run by cscript after regsvr32: the control by both ProgIDs, its script methods
// without a page (the site lock refuses them), and the registrar's class-by-class
// registration, checked through the registry.
var failures = 0;
var E_ACCESSDENIED = -2147024891;
var CONTROL = "{6C1D2E3F-4A5B-4C6D-8E7F-90A1B2C3D4E5}";
var REGISTRAR = "{A0516273-8E9F-4A01-82B3-D4E5F6071829}";
var shell = new ActiveXObject("WScript.Shell");

function check(condition, what) {
  if (!condition) {
    WScript.Echo("FAIL: " + what);
    failures++;
  }
}

function exists(key) {
  try {
    shell.RegRead("HKCR\\" + key + "\\");
    return true;
  } catch (e) {
    return false;
  }
}

function errorOf(call) {
  try {
    call();
    return 0;
  } catch (e) {
    return e.number;
  }
}

var controlKeys = ["MSZarnPlugin.ZarnPlugin_X64", "MSZarnPlugin.ZarnPlugin_X64.001", "CLSID\\" + CONTROL];
var registrarKeys = ["CKqCompReg.CKqCompReg", "CKqCompReg.CKqCompReg.1", "CLSID\\" + REGISTRAR];
var typeLibKey = "TypeLib\\{9F405162-7D8E-4F90-B1A2-C3D4E5F60718}\\1.0";

function expectKeys(keys, present, when) {
  for (var i = 0; i < keys.length; i++)
    check(exists(keys[i]) == present, keys[i] + (present ? " missing " : " left ") + when);
}

try {
  var control = new ActiveXObject("MSZarnPlugin.ZarnPlugin_X64");
  var versioned = new ActiveXObject("MSZarnPlugin.ZarnPlugin_X64.001");
  check(errorOf(function () { control.GameStart("u123 7 pid=qzone,game=kvrq"); }) == E_ACCESSDENIED,
        "GameStart without a page is refused");
  check(errorOf(function () { versioned.ResetSize(800, 600); }) == E_ACCESSDENIED,
        "ResetSize without a page is refused");
  check(errorOf(function () { control.Play(); }) != 0, "an unknown method fails");

  var registrar = new ActiveXObject("CKqCompReg.CKqCompReg");
  check(errorOf(function () { registrar.Attach("C:\\x.dll"); }) == 0, "Attach");

  registrar.UnregisterComponent(CONTROL);
  expectKeys(controlKeys, false, "after UnregisterComponent(control)");
  expectKeys(registrarKeys, true, "after UnregisterComponent(control)");
  check(exists(typeLibKey), "type library left registered by UnregisterComponent");

  registrar.RegisterComponent(CONTROL);
  expectKeys(controlKeys, true, "after RegisterComponent(control)");

  registrar.UnregisterAll();
  expectKeys(controlKeys, false, "after UnregisterAll");
  expectKeys(registrarKeys, false, "after UnregisterAll");
  check(!exists(typeLibKey), "type library left by UnregisterAll");

  check(errorOf(function () { registrar.RegisterComponent("{12345678-1234-1234-1234-123456789ABC}"); }) == 0,
        "RegisterComponent of a foreign CLSID succeeds");
  expectKeys(controlKeys, false, "after RegisterComponent(foreign)");
  expectKeys(registrarKeys, false, "after RegisterComponent(foreign)");
  check(exists(typeLibKey), "type library registered by RegisterComponent(foreign)");
  check(errorOf(function () { registrar.RegisterComponent("not a clsid"); }) == 0,
        "RegisterComponent of text that is no CLSID succeeds");
  check(errorOf(function () { registrar.UnregisterComponent("not a clsid"); }) == 0,
        "UnregisterComponent of text that is no CLSID succeeds");

  registrar.RegisterAll();
  expectKeys(controlKeys, true, "after RegisterAll");
  expectKeys(registrarKeys, true, "after RegisterAll");
  check(exists(typeLibKey), "type library after RegisterAll");
} catch (e) {
  WScript.Echo("FAIL: uncaught error " + e.number + " " + e.description);
  WScript.Quit(2);
}
WScript.Echo(failures ? failures + " failed" : "ok");
WScript.Quit(failures ? 1 : 0);

; Setup program of the Zarn web micro-client: installs Pulldock.exe, both browser plugins,
; settings.ini and the panel images, registers the plugins, writes an uninstall entry and
; an uninstaller. Built by scripts/package; see README.md, "Installing, updating and
; removing".
;
;   makensis -DARCH=x64|x86 -DVERSION=a.b.c.d -DSTAGE=DIR -DICON=FILE -DOUTFILE=FILE
;            [-DSIGN=COMMAND] ZarnWebSetup.nsi
;
; STAGE holds the files to install (signed copies of dist/win64 or dist/win32). SIGN, when
; given, is run as `SIGN "file"` on the finished setup and on the uninstaller before it is
; packed, and must exit 0.
;
; Command line of the setup (besides NSIS's own /S and /D=FOLDER, which must come last):
;   /CurrentUser   install for this user only, also when elevated
;   /AllUsers      install for every user (needs an elevated setup)
; of the uninstaller:
;   /RemoveData    also remove the game data folders of this installation (silent mode;
;                  interactively the uninstaller asks)
; Exit status: 0 done, 1 cancelled by the player, 2 refused (the message says why).

!ifndef ARCH | VERSION | STAGE | ICON | OUTFILE
  !error "define ARCH, VERSION, STAGE, ICON and OUTFILE (scripts/package does)"
!endif
!if "${ARCH}" == "x64"
  Target amd64-unicode
  !define CONTROL_DLL "MSZarnGameWebPlugin_X64.dll"
!else if "${ARCH}" == "x86"
  Target x86-unicode
  !define CONTROL_DLL "MSZarnGameWebPlugin_X64.dll"
!else
  !error "ARCH must be x64 or x86"
!endif

!define PRODUCT "Zarn Web"
!define PRODUCT_KEY "ZarnWeb"
!define PUBLISHER "Zarn Games"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_KEY}"
!define PLUGIN_DLL "NPZarnGameWebPlugin.dll"
; Browsers of the Netscape plugin interface find plugins under MozillaPlugins\<id>.
!define PLUGIN_ID "@zarn.games/NPZarnGameWebPlugin"
!define PLUGIN_KEY "Software\MozillaPlugins\${PLUGIN_ID}"
; From the plugin's version block: what the browser reads from the DLL itself.
!define PLUGIN_MIME "application/NPZarnGameWebPlugin"
!define PLUGIN_SUFFIXES "rts"
!define PLUGIN_DESCRIPTION "tamix Game"
!define PLUGIN_PRODUCT "NPZarnGameWebPlugin001"
!define CONTROL_CLSID "{6C1D2E3F-4A5B-4c6d-8E7F-90A1B2C3D4E5}"
; Predefined registry handles as the system defines them (sign-extended on x64).
!define HKCR_HANDLE -2147483648
!define HKCU_HANDLE -2147483647

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!ifdef SIGN
  !finalize '${SIGN} "%1"' = 0
  !uninstfinalize '${SIGN} "%1"' = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include x64.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_CUSTOMFUNCTION_ABORT UserAbort
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var Mode          ; "user" or "machine": which registry hive and default folder
Var Problem       ; what a check found wrong, "" when nothing
Var DataFolders   ; uninstaller: data folders of this installation, "|"-separated
Var DataCount

; ---- shared by setup and uninstaller ----------------------------------------------

!macro ViewOfArchitecture
  !if "${ARCH}" == "x64"
    SetRegView 64
  !else
    SetRegView 32
  !endif
!macroend

; The hive of the mode: HKLM for every user, HKCU for one.
!macro UseModeContext
  ${If} $Mode == "machine"
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

; Sets $Problem when a process runs whose program lies inside folder $0 (with "\" at
; its end): Pulldock.exe of the installation, or a game of one of its data folders.
!macro DefineFindRunning prefix
Function ${prefix}FindRunningIn
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  StrLen $8 $0
  ; TH32CS_SNAPPROCESS; PROCESSENTRY32W is 568 bytes on x64, 556 on x86.
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r1'
  ${If} $1 P<> -1
    !if "${ARCH}" == "x64"
      !define /ifndef PROCESSENTRY_SIZE 568
    !else
      !define /ifndef PROCESSENTRY_SIZE 556
    !endif
    System::Alloc ${PROCESSENTRY_SIZE}
    Pop $2
    System::Call '*$2(i ${PROCESSENTRY_SIZE})'
    System::Call 'kernel32::Process32FirstW(p r1, p r2) i .r3'
    ${DoWhile} $3 <> 0
      System::Call '*$2(i, i, i .r4)'
      ; PROCESS_QUERY_LIMITED_INFORMATION
      System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r4) p .r5'
      ${If} $5 P<> 0
        StrCpy $6 ${NSIS_MAX_STRLEN}
        System::Call 'kernel32::QueryFullProcessImageNameW(p r5, i 0, w .r7, *i r6r6) i .r3'
        System::Call 'kernel32::CloseHandle(p r5)'
        ${If} $3 <> 0
          StrCpy $6 $7 $8
          ${If} $6 == $0
            StrCpy $Problem $7
            ${ExitDo}
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r1, p r2) i .r3'
    ${Loop}
    System::Free $2
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; Data folders of the installation in $INSTDIR: below the folder beside it
; (<parent>\<game>\<platform>) and the hall's (%APPDATA%\tamix\<game>\qqgame), those
; whose config.ini names $INSTDIR as the launcher's folder. Result in $DataFolders
; ("|"-separated, "|" at the end) and $DataCount.
Function ${prefix}FindDataFolders
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $DataFolders ""
  StrCpy $DataCount 0
  ${GetParent} $INSTDIR $0
  ${If} $0 != ""
    Push $0
    Call ${prefix}ScanGameFolders
  ${EndIf}
  SetShellVarContext current
  Push "$APPDATA\tamix"
  Call ${prefix}ScanGameFolders
  !insertmacro UseModeContext
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Top of stack: a folder whose <game>\<platform> subfolders are looked at.
Function ${prefix}ScanGameFolders
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  FindFirst $1 $2 "$0\*"
  ${DoWhile} $2 != ""
    ${If} $2 != "."
    ${AndIf} $2 != ".."
    ${AndIf} ${FileExists} "$0\$2\*"
      FindFirst $3 $4 "$0\$2\*"
      ${DoWhile} $4 != ""
        ${If} $4 != "."
        ${AndIf} $4 != ".."
          ClearErrors
          ReadINIStr $5 "$0\$2\$4\config.ini" "GameSetting" "LanderDir"
          ${IfNot} ${Errors}
          ${AndIf} $5 == $INSTDIR
            StrCpy $DataFolders "$DataFolders$0\$2\$4|"
            IntOp $DataCount $DataCount + 1
          ${EndIf}
        ${EndIf}
        FindNext $3 $4
      ${Loop}
      FindClose $3
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $1 holds "first|rest|": the first item goes to $0, the rest stays in $1.
Function ${prefix}NextItem
  Push $2
  Push $3
  StrCpy $2 0
  ${Do}
    StrCpy $3 $1 1 $2
    ${If} $3 == "|"
    ${OrIf} $3 == ""
      ${ExitDo}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  StrCpy $0 $1 $2
  IntOp $2 $2 + 1
  StrCpy $1 $1 "" $2
  Pop $3
  Pop $2
FunctionEnd

; $Problem names the program when Pulldock or a game of this installation runs.
Function ${prefix}CheckNothingRuns
  Push $0
  Push $1
  StrCpy $Problem ""
  StrCpy $0 "$INSTDIR\"
  Call ${prefix}FindRunningIn
  ${If} $Problem == ""
    Call ${prefix}FindDataFolders
    StrCpy $1 $DataFolders
    ${DoWhile} $1 != ""
      Call ${prefix}NextItem
      StrCpy $0 "$0\"
      Call ${prefix}FindRunningIn
      ${If} $Problem != ""
        ${ExitDo}
      ${EndIf}
    ${Loop}
  ${EndIf}
  ${If} $Problem != ""
    StrCpy $Problem "$Problem is running. Close the game and its launcher, then run this program again."
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Per-user registration: HKEY_CLASSES_ROOT of this process becomes the user's
; Software\Classes while the plugin registers itself, as the system's own per-user
; registration does.
Function ${prefix}ClassesForUser
  ${If} $Mode == "user"
    Push $0
    Push $1
    System::Call 'advapi32::RegCreateKeyExW(p ${HKCU_HANDLE}, w "Software\Classes", i 0, p 0, i 0, i 0xF003F, p 0, *p .r0, p 0) i .r1'
    ${If} $1 = 0
      System::Call 'advapi32::RegOverridePredefKey(p ${HKCR_HANDLE}, p r0)'
      System::Call 'advapi32::RegCloseKey(p r0)'
    ${EndIf}
    Pop $1
    Pop $0
  ${EndIf}
FunctionEnd

Function ${prefix}ClassesRestored
  ${If} $Mode == "user"
    System::Call 'advapi32::RegOverridePredefKey(p ${HKCR_HANDLE}, p 0)'
  ${EndIf}
FunctionEnd
!macroend

!insertmacro DefineFindRunning ""
!insertmacro DefineFindRunning "un."

; ---- setup --------------------------------------------------------------------------

Function .onInit
  !if "${ARCH}" == "x64"
    ${IfNot} ${RunningX64}
      MessageBox MB_ICONSTOP "${PRODUCT} for 64-bit Windows cannot be installed on this system. Use the 32-bit setup." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  !endif
  !insertmacro ViewOfArchitecture

  ; Elevated: for every user, unless /CurrentUser; otherwise for this user.
  ${GetParameters} $R0
  UserInfo::GetAccountType
  Pop $R1
  StrCpy $Mode "user"
  ${If} $R1 == "Admin"
    StrCpy $Mode "machine"
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R2
  ${IfNot} ${Errors}
    StrCpy $Mode "user"
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R2
  ${IfNot} ${Errors}
    ${If} $R1 != "Admin"
      MessageBox MB_ICONSTOP "Installing ${PRODUCT} for all users needs administrator rights: run the setup as administrator." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy $Mode "machine"
  ${EndIf}
  !insertmacro UseModeContext

  ; An installed copy: a newer one is never replaced by this one; an update goes into
  ; its folder.
  ReadRegStr $R3 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $R4 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R3 != ""
    ${VersionCompare} $R3 "${VERSION}" $R5
    ${If} $R5 == 1
      MessageBox MB_ICONSTOP "${PRODUCT} $R3 is installed in $R4, which is newer than this setup (${VERSION}). Nothing was changed." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  ; NSIS drops a /D= folder that cannot be a folder (a file on its way, say): that is
  ; refused here rather than replaced by the default.
  ${If} $INSTDIR == ""
    System::Call 'kernel32::GetCommandLineW() w .R6'
    ClearErrors
    ${GetOptions} $R6 "/D=" $R7
    ${IfNot} ${Errors}
      MessageBox MB_ICONSTOP "Setup cannot install into the folder $R7. Choose another folder. Nothing was installed." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} $R4 != ""
      StrCpy $INSTDIR $R4
    ${ElseIf} $Mode == "machine"
      !if "${ARCH}" == "x64"
        StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT_KEY}\Launcher"
      !else
        StrCpy $INSTDIR "$PROGRAMFILES32\${PRODUCT_KEY}\Launcher"
      !endif
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT_KEY}\Launcher"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Everything that can refuse the installation, before anything is written.
; $Problem: the reason, or "".
Function CheckTarget
  Push $0
  Push $1
  Push $2
  StrCpy $Problem ""
  ; Another copy registered elsewhere: one installation per user (or machine).
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    StrCpy $Problem "${PRODUCT} is already installed in $0. Update it there, or remove it first."
    Goto done
  ${EndIf}
  Call CheckNothingRuns
  ${If} $Problem != ""
    Goto done
  ${EndIf}
  ; Room for the programs on the folder's drive (sizes in KiB).
  SectionGetSize 0 $0
  ${GetRoot} $INSTDIR $1
  ClearErrors
  ${DriveSpace} "$1\" "/D=F /S=K" $2
  ${IfNot} ${Errors}
  ${AndIf} $2 < $0
    StrCpy $Problem "There is not enough free space on $1 for ${PRODUCT}: it needs $0 KB, $2 KB are free. Nothing was installed."
    Goto done
  ${EndIf}
  ; The folder must take files: made (with its parents) and written once.
  ClearErrors
  CreateDirectory $INSTDIR
  FileOpen $0 "$INSTDIR\~zwsetup.tmp" w
  ${If} ${Errors}
    StrCpy $Problem "Setup cannot write to the folder $INSTDIR. Choose another folder. Nothing was installed."
    RMDir $INSTDIR
    Goto done
  ${EndIf}
  FileClose $0
  Delete "$INSTDIR\~zwsetup.tmp"
done:
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The folder the directory page made to try it goes again when it is still empty.
Function UserAbort
  RMDir $INSTDIR
FunctionEnd

Function DirectoryLeave
  Call CheckTarget
  ${If} $Problem != ""
    MessageBox MB_ICONEXCLAMATION $Problem
    Abort
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  Call CheckTarget
  ${If} $Problem != ""
    DetailPrint $Problem
    MessageBox MB_ICONSTOP $Problem /SD IDOK
    SetErrorLevel 2
    Abort $Problem
  ${EndIf}

  SetOutPath $INSTDIR
  SetOverwrite on
  File "${STAGE}\Pulldock.exe"
  File "${STAGE}\${CONTROL_DLL}"
  File "${STAGE}\${PLUGIN_DLL}"
  File "${STAGE}\bgc.png"
  File "${STAGE}\close_h.png"
  File "${STAGE}\close_n.png"
  File "${STAGE}\min_h.png"
  File "${STAGE}\min_n.png"
  File "${STAGE}\progress_1.png"
  File "${STAGE}\progress_2.png"
  File "${STAGE}\progress_vd_bg.png"
  ; The operator's settings stay as they are on an update (server.ini is never shipped).
  SetOverwrite off
  File "${STAGE}\settings.ini"
  SetOverwrite on

  WriteUninstaller "$INSTDIR\uninstall.exe"
  SectionGetSize ${SecProgram} $0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Pulldock.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1

  ; The ActiveX control registers itself (classes, type library, categories).
  DetailPrint "Registering the ActiveX control"
  Call ClassesForUser
  ClearErrors
  RegDLL "$INSTDIR\${CONTROL_DLL}"
  StrCpy $1 0
  ${If} ${Errors}
    StrCpy $1 1
  ${EndIf}
  Call ClassesRestored
  ${If} $1 = 1
    StrCpy $Problem "The ActiveX control $INSTDIR\${CONTROL_DLL} could not be registered. Run the uninstaller and the setup again."
    MessageBox MB_ICONSTOP $Problem /SD IDOK
    SetErrorLevel 2
    Abort $Problem
  ${EndIf}

  DetailPrint "Registering the browser plugin"
  DeleteRegKey SHCTX "${PLUGIN_KEY}"
  WriteRegStr SHCTX "${PLUGIN_KEY}" "Path" "$INSTDIR\${PLUGIN_DLL}"
  WriteRegStr SHCTX "${PLUGIN_KEY}" "Description" "${PLUGIN_DESCRIPTION}"
  WriteRegStr SHCTX "${PLUGIN_KEY}" "ProductName" "${PLUGIN_PRODUCT}"
  WriteRegStr SHCTX "${PLUGIN_KEY}" "Vendor" "${PUBLISHER}"
  WriteRegStr SHCTX "${PLUGIN_KEY}" "Version" "${VERSION}"
  WriteRegStr SHCTX "${PLUGIN_KEY}\MimeTypes\${PLUGIN_MIME}" "Description" "${PLUGIN_DESCRIPTION}"
  WriteRegStr SHCTX "${PLUGIN_KEY}\MimeTypes\${PLUGIN_MIME}" "Suffixes" "${PLUGIN_SUFFIXES}"
SectionEnd

; ---- uninstaller ----------------------------------------------------------------------

Function un.onInit
  !insertmacro ViewOfArchitecture
  ; The hive whose uninstall entry names this folder.
  StrCpy $Mode "user"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    StrCpy $Mode "machine"
  ${EndIf}
  !insertmacro UseModeContext
  Call un.CheckNothingRuns
  ${If} $Problem != ""
    MessageBox MB_ICONSTOP "$Problem Nothing was removed." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CheckNothingRuns
  ${If} $Problem != ""
    MessageBox MB_ICONSTOP "$Problem Nothing was removed." /SD IDOK
    SetErrorLevel 2
    Abort $Problem
  ${EndIf}

  ; Keys are removed only where they name this folder: another copy keeps its own.
  ReadRegStr $0 SHCTX "Software\Classes\CLSID\${CONTROL_CLSID}\InprocServer32" ""
  ${If} $0 == "$INSTDIR\${CONTROL_DLL}"
    DetailPrint "Unregistering the ActiveX control"
    Call un.ClassesForUser
    UnRegDLL "$INSTDIR\${CONTROL_DLL}"
    Call un.ClassesRestored
  ${EndIf}
  ReadRegStr $0 SHCTX "${PLUGIN_KEY}" "Path"
  ${If} $0 == "$INSTDIR\${PLUGIN_DLL}"
    DetailPrint "Unregistering the browser plugin"
    DeleteRegKey SHCTX "${PLUGIN_KEY}"
    DeleteRegKey /ifempty SHCTX "Software\MozillaPlugins"
  ${EndIf}

  Delete "$INSTDIR\Pulldock.exe"
  Delete "$INSTDIR\${CONTROL_DLL}"
  Delete "$INSTDIR\${PLUGIN_DLL}"
  Delete "$INSTDIR\bgc.png"
  Delete "$INSTDIR\close_h.png"
  Delete "$INSTDIR\close_n.png"
  Delete "$INSTDIR\min_h.png"
  Delete "$INSTDIR\min_n.png"
  Delete "$INSTDIR\progress_1.png"
  Delete "$INSTDIR\progress_2.png"
  Delete "$INSTDIR\progress_vd_bg.png"
  Delete "$INSTDIR\settings.ini"
  Delete "$INSTDIR\uninstall.exe"

  ; The game's data stays unless the player asks for it to go.
  Call un.FindDataFolders
  ${If} $DataCount > 0
    StrCpy $1 0
    ${GetParameters} $2
    ClearErrors
    ${GetOptions} $2 "/RemoveData" $3
    ${IfNot} ${Errors}
      StrCpy $1 1
    ${ElseIfNot} ${Silent}
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Also remove the downloaded game data ($DataCount folder(s) beside the installation)?" IDNO +2
      StrCpy $1 1
    ${EndIf}
    ${If} $1 = 1
      StrCpy $1 $DataFolders
      ${DoWhile} $1 != ""
        Call un.NextItem
        DetailPrint "Removing the game data $0"
        RMDir /r $0
        ${GetParent} $0 $3
        RMDir $3
      ${Loop}
    ${EndIf}
  ${EndIf}

  RMDir $INSTDIR
  ; The product's own folder around the default one, when nothing else is in it.
  ${GetParent} $INSTDIR $0
  ${GetFileName} $0 $1
  ${If} $1 == "${PRODUCT_KEY}"
    RMDir $0
  ${EndIf}
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd

; The Windows installer. tools/package.sh runs
;   makensis -DVERSION=1.2.3 -DFILES=DIR -DICON=FILE.ico -DOUTFILE=SETUP.exe plumlets.nsi
; where DIR holds plumlets.exe, htm2txt.exe, README.txt and LICENSE.txt.
;
; Run as an administrator it installs for all users (Program Files, HKLM);
; otherwise for the user alone (%LOCALAPPDATA%\Programs, HKCU), with no
; administrator rights. /AllUsers or /CurrentUser choose on the command line,
; /S installs silently and /D=FOLDER (last on the line) names the folder.
; A later version finds the folder of the one installed and replaces it there.

Unicode true
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Plumlets"
!define PROGID "Plumlets.WebPage"

Name "Plumlets"
OutFile "${OUTFILE}"
BrandingText "Plumlets ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Plumlets"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Plumlets ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Plumlets authors"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Plumlets"
; The folder and the mode of an earlier install, so an upgrade lands on it.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${FILES}/LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\plumlets.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ; MultiUser sets the folder of the mode it picks; a /D= given keeps its own.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; The extension keys are shared with every program that offers to open web
; pages. The install notes in $R0 (";.htm;.htm\OpenWithProgids;...") those of
; them it makes, and the uninstall deletes only those, and only when nothing
; is left in them (no default value, no other value, no subkey).
!macro NoteKeyIfMissing Key
  ClearErrors
  EnumRegKey $1 SHCTX "Software\Classes\${Key}" 0
  ${If} ${Errors}
    StrCpy $R0 "$R0${Key};"
  ${EndIf}
!macroend

!macro DeleteKeyIfMadeAndEmpty Key
  ${UnStrStr} $1 $R0 ";${Key};"
  ClearErrors
  ReadRegStr $3 SHCTX "Software\Classes\${Key}" ""
  ${If} $1 != ""
  ${AndIf} ${Errors}
    EnumRegValue $1 SHCTX "Software\Classes\${Key}" 0
    EnumRegKey $2 SHCTX "Software\Classes\${Key}" 0
    ${If} $1 == ""
    ${AndIf} $2 == ""
      DeleteRegKey SHCTX "Software\Classes\${Key}"
    ${EndIf}
  ${EndIf}
!macroend

Section "Plumlets"
  ; The outermost folder the install makes (the program's folder, or one
  ; above it that was missing too, as %LOCALAPPDATA%\Programs may be): the
  ; uninstall removes the folders up to it that are left empty. An upgrade
  ; into the same folder keeps the first install's.
  ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "FoldersMadeFrom"
  ReadRegStr $R2 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R1 == ""
  ${OrIf} $R2 != $INSTDIR
    StrCpy $R1 "$INSTDIR"
    ${Do}
      ${GetParent} $R1 $R2
      ${If} $R2 == ""
      ${OrIf} ${FileExists} "$R2\*.*"
        ${Break}
      ${EndIf}
      StrCpy $R1 $R2
    ${Loop}
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${FILES}/plumlets.exe"
  File "${FILES}/htm2txt.exe"
  File "${FILES}/README.txt"
  File "${FILES}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Plumlets.lnk" "$INSTDIR\plumlets.exe" "" "$INSTDIR\plumlets.exe" 0 \
    SW_SHOWNORMAL "" "Turn a web page file into a small plain text file"

  ; "Open with" for web pages: a ProgID listed beside the others of .htm and
  ; .html, never the extensions' default, which stays the browser's.
  ClearErrors
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "MadeKeys"  ; an upgrade keeps the first install's note
  ${If} ${Errors}
    StrCpy $R0 ";"
    !insertmacro NoteKeyIfMissing ".htm"
    !insertmacro NoteKeyIfMissing ".htm\OpenWithProgids"
    !insertmacro NoteKeyIfMissing ".html"
    !insertmacro NoteKeyIfMissing ".html\OpenWithProgids"
  ${EndIf}
  ; E-books came later: noted on their own, so an upgrade over an install
  ; without them notes the keys it makes too.
  !insertmacro NoteKeyIfMissing ".epub"
  !insertmacro NoteKeyIfMissing ".epub\OpenWithProgids"
  ; Office documents came later still, noted the same way.
  !insertmacro NoteKeyIfMissing ".doc"
  !insertmacro NoteKeyIfMissing ".doc\OpenWithProgids"
  !insertmacro NoteKeyIfMissing ".docx"
  !insertmacro NoteKeyIfMissing ".docx\OpenWithProgids"
  !insertmacro NoteKeyIfMissing ".odt"
  !insertmacro NoteKeyIfMissing ".odt\OpenWithProgids"
  !insertmacro NoteKeyIfMissing ".xls"
  !insertmacro NoteKeyIfMissing ".xls\OpenWithProgids"
  !insertmacro NoteKeyIfMissing ".xlsx"
  !insertmacro NoteKeyIfMissing ".xlsx\OpenWithProgids"
  !insertmacro NoteKeyIfMissing ".ods"
  !insertmacro NoteKeyIfMissing ".ods\OpenWithProgids"
  ; So did PDF documents.
  !insertmacro NoteKeyIfMissing ".pdf"
  !insertmacro NoteKeyIfMissing ".pdf\OpenWithProgids"
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "Web page"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\plumlets.exe,0"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\plumlets.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\.htm\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\.html\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\.epub\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\.doc\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\.docx\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\.odt\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\.xls\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\.xlsx\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\.ods\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\.pdf\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe" "FriendlyAppName" "Plumlets"
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".htm" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".html" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".epub" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".doc" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".docx" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".odt" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".xls" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".xlsx" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".ods" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\SupportedTypes" ".pdf" ""
  WriteRegStr SHCTX "Software\Classes\Applications\plumlets.exe\shell\open\command" "" '"$INSTDIR\plumlets.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'  ; SHCNE_ASSOCCHANGED

  ; Apps & features.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Plumlets"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\plumlets.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Plumlets authors"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "https://www.example.org/"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "MadeKeys" "$R0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "FoldersMadeFrom" "$R1"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\plumlets.exe"
  Delete "$INSTDIR\htm2txt.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Each folder only when empty: the user's own files stay.
  ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "FoldersMadeFrom"
  StrLen $3 $R1
  StrCpy $4 "$INSTDIR" $3
  StrCpy $5 "$INSTDIR" 1 $3
  ${If} $4 != $R1  ; not this folder or one above it: this one alone
    StrCpy $R1 "$INSTDIR"
  ${ElseIf} $5 != "\"
  ${AndIf} $5 != ""
    StrCpy $R1 "$INSTDIR"
  ${EndIf}
  StrCpy $R2 "$INSTDIR"
  ${Do}
    RMDir $R2
    ${If} $R2 == $R1
      ${Break}
    ${EndIf}
    ${GetParent} $R2 $R2
  ${LoopUntil} $R2 == ""
  Delete "$SMPROGRAMS\Plumlets.lnk"

  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  DeleteRegKey SHCTX "Software\Classes\Applications\plumlets.exe"
  DeleteRegValue SHCTX "Software\Classes\.htm\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.html\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.epub\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.doc\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.docx\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.odt\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.xls\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.xlsx\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.ods\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.pdf\OpenWithProgids" "${PROGID}"
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "MadeKeys"
  !insertmacro DeleteKeyIfMadeAndEmpty ".htm\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".html\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".epub\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".doc\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".docx\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".odt\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".xls\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".xlsx\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".ods\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".pdf\OpenWithProgids"
  !insertmacro DeleteKeyIfMadeAndEmpty ".htm"
  !insertmacro DeleteKeyIfMadeAndEmpty ".html"
  !insertmacro DeleteKeyIfMadeAndEmpty ".epub"
  !insertmacro DeleteKeyIfMadeAndEmpty ".doc"
  !insertmacro DeleteKeyIfMadeAndEmpty ".docx"
  !insertmacro DeleteKeyIfMadeAndEmpty ".odt"
  !insertmacro DeleteKeyIfMadeAndEmpty ".xls"
  !insertmacro DeleteKeyIfMadeAndEmpty ".xlsx"
  !insertmacro DeleteKeyIfMadeAndEmpty ".ods"
  !insertmacro DeleteKeyIfMadeAndEmpty ".pdf"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

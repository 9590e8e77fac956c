; Windows installer for Velmor: the VST3 bundle into the system's VST3 folder and its factory
; presets into the all-users VST3 presets folder, optionally the VST 2 library into a folder of the
; user's choice, and optionally the Standalone app and the renderer into the program folder, with a
; Start-menu shortcut.
;
; Every input comes from the command line, so the build decides what is packaged:
;   makensis -WX -V2 -DVERSION=1.0.1 -DVST3_BUNDLE=/abs/Velmor.vst3 -DVST3_PRESETS=/abs/presets
;            -DVST2_LIBRARY=/abs/Velmor.dll
;            -DAPP_PROGRAM=/abs/Velmor.exe -DRENDER_PROGRAM=/abs/velmor-render.exe
;            -DICON_FILE=/abs/velmor.ico -DWIZARD_BITMAP=/abs/wizard.bmp
;            -DLICENSE_FILE=/abs/LICENSE.txt -DOUTFILE=/abs/Velmor-1.0.1-win64-setup.exe
;            [-DSIGN_UNINSTALLER="command that signs the file named last"] Velmor.nsi
; VST3_PRESETS is a folder of <publisher>/<product>/*.vstpreset, as the build writes them.
;
; Silent use:  setup.exe /S [/NOVST2] [/VST2DIR=<folder>] [/NOAPP]
;              Uninstall.exe /S

Unicode true
Target amd64-unicode

!macro RequireDefine name
  !ifndef ${name}
    !error "${name} must be given on the command line (-D${name}=...)"
  !endif
!macroend
!insertmacro RequireDefine VERSION
!insertmacro RequireDefine VST3_BUNDLE
!insertmacro RequireDefine VST3_PRESETS
!insertmacro RequireDefine VST2_LIBRARY
!insertmacro RequireDefine APP_PROGRAM
!insertmacro RequireDefine RENDER_PROGRAM
!insertmacro RequireDefine ICON_FILE
!insertmacro RequireDefine WIZARD_BITMAP
!insertmacro RequireDefine LICENSE_FILE
!insertmacro RequireDefine OUTFILE

!define PRODUCT "Velmor"
!define PUBLISHER "Tamrik"
; The product's own key, and its entry in the list of installed programs.
!define PRODUCT_KEY "Software\${PUBLISHER}\${PRODUCT}"
!define PUBLISHER_KEY "Software\${PUBLISHER}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_DIR "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define VST3_PRESETS_SUBDIR "VST3 Presets\${PUBLISHER}\${PRODUCT}"
!define RECORD_FILE "Installed files.txt"
!define APP_FILE "${PRODUCT}.exe"
!define RENDER_FILE "velmor-render.exe"
!define LICENSE_NAME "LICENSE.txt"
; For every user, as the program folder is.
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

; The version resource wants four numbers; a release version has three.
!searchparse /noerrors "${VERSION}" "" _VERSION_MAJOR "." _VERSION_MINOR "." _VERSION_PATCH
!ifndef _VERSION_PATCH
  !error "VERSION must look like major.minor.patch, not '${VERSION}'"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "${PRODUCT} ${VERSION}"
ManifestDPIAware true

VIProductVersion "${_VERSION_MAJOR}.${_VERSION_MINOR}.${_VERSION_PATCH}.0"
VIFileVersion "${_VERSION_MAJOR}.${_VERSION_MINOR}.${_VERSION_PATCH}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

; The uninstaller is written inside the installer; a signed release signs it there, before it is
; compressed in, so that both carry the publisher's name.
!ifdef SIGN_UNINSTALLER
  !uninstfinalize '${SIGN_UNINSTALLER} "%1"'
!endif

; Where the VST 2 library goes; chosen on its own page or with /VST2DIR=.
Var Vst2Dir
; Steinberg's folder for the factory presets that every user's hosts list, below FOLDERID_ProgramData
; (NSIS's $APPDATA for all users): C:\ProgramData\VST3 Presets\<publisher>\<product>.
Var Vst3PresetsDir

!define MUI_ABORTWARNING
!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_COMPONENTSPAGE_SMALLDESC

!define MUI_WELCOMEPAGE_TITLE "Welcome to ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "${PRODUCT} is a stereo delay by ${PUBLISHER}: repeats that follow the host's tempo or run free, a filtered feedback loop, ping-pong and five flavours of colour.$\r$\n$\r$\nSetup will install the VST3 plug-in and, as you choose, the VST 2 plug-in and the Standalone app with its command-line renderer.$\r$\n$\r$\nClose your audio host before going on, so that it loads the new version when it next starts.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT}'s licence comes first, then the notices of the parts it is built from."
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_TEXT "VST 2 Plug-in Folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the folder your host scans for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup will put the VST 2 plug-in ${PRODUCT}.dll in the folder below. To use another folder, click Browse and select it. The VST3 plug-in always goes into the system's VST3 folder."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2 plug-in folder"
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipVst2DirUnlessSelected
!insertmacro MUI_PAGE_DIRECTORY

; The log stays up until Next, so that a user sees what went where.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_INSTFILES

!define MUI_FINISHPAGE_TITLE "${PRODUCT} ${VERSION} is installed"
!define MUI_FINISHPAGE_TEXT "Rescan plug-ins in your host and insert ${PRODUCT}, by ${PUBLISHER}, on a stereo or mono track."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_FILE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start the ${PRODUCT} Standalone app"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW OfferAppOnlyWhenInstalled
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "VST3 plug-in" SecVst3
  SectionIn RO
  ; Empty the bundle first: an upgrade must not keep files the new version no longer ships.
  ${If} ${FileExists} "${VST3_DIR}\*.*"
    SetFileAttributes "${VST3_DIR}" NORMAL
    RMDir /r "${VST3_DIR}"
  ${EndIf}
  SetOutPath "${VST3_DIR}"
  File /r "${VST3_BUNDLE}/*"
  ; Explorer reads a folder's desktop.ini (the bundle's icon) only when the folder is marked as
  ; a system folder.
  ${If} ${FileExists} "${VST3_DIR}\desktop.ini"
    SetFileAttributes "${VST3_DIR}\desktop.ini" HIDDEN|SYSTEM
    SetFileAttributes "${VST3_DIR}" SYSTEM
  ${EndIf}

  ; The presets go with the plug-in they belong to, and an upgrade replaces all of them too.
  RMDir /r "$Vst3PresetsDir"
  SetOutPath "$Vst3PresetsDir"
  File "${VST3_PRESETS}\${PUBLISHER}\${PRODUCT}\*.vstpreset"
SectionEnd

Section "VST 2 plug-in" SecVst2
  SetOutPath "$Vst2Dir"
  File "/oname=${PRODUCT}.dll" "${VST2_LIBRARY}"
SectionEnd

Section "Standalone app and renderer" SecApp
  SetOutPath "$INSTDIR"
  File "/oname=${APP_FILE}" "${APP_PROGRAM}"
  File "/oname=${RENDER_FILE}" "${RENDER_PROGRAM}"
  SetShellVarContext all
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${APP_FILE}" "" "$INSTDIR\${APP_FILE}" 0 SW_SHOWNORMAL "" \
    "Play through the ${PRODUCT} delay without a host"
SectionEnd

; Last, so that the record and the size cover everything the sections above installed.
Section "-Uninstaller and record"
  SetOutPath "$INSTDIR"
  File "/oname=${LICENSE_NAME}" "${LICENSE_FILE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; An app from an earlier install goes when this one leaves it out.
  ${IfNot} ${SectionIsSelected} ${SecApp}
    Call RemoveApp
  ${EndIf}

  ; A VST 2 library left by an earlier install in another folder, or now deselected, would be
  ; forgotten by the uninstaller once the new record replaces the old one: remove it now.
  ReadRegStr $0 HKLM "${PRODUCT_KEY}" "VST2Library"
  ${If} ${SectionIsSelected} ${SecVst2}
    StrCpy $1 "$Vst2Dir\${PRODUCT}.dll"
  ${Else}
    StrCpy $1 ""
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != $1
    Call RemoveVst2Library
  ${EndIf}

  WriteRegStr HKLM "${PRODUCT_KEY}" "Version" "${VERSION}"
  WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${PRODUCT_KEY}" "VST3Bundle" "${VST3_DIR}"
  WriteRegStr HKLM "${PRODUCT_KEY}" "VST3Presets" "$Vst3PresetsDir"
  ${If} $1 != ""
    WriteRegStr HKLM "${PRODUCT_KEY}" "VST2Library" "$1"
  ${Else}
    DeleteRegValue HKLM "${PRODUCT_KEY}" "VST2Library"
  ${EndIf}

  ; The same record in words, for whoever looks into the folder.
  FileOpen $2 "$INSTDIR\${RECORD_FILE}" w
  FileWrite $2 "${PRODUCT} ${VERSION}$\r$\n"
  FileWrite $2 "${VST3_DIR}$\r$\n"
  FileWrite $2 "$Vst3PresetsDir$\r$\n"
  ${If} $1 != ""
    FileWrite $2 "$1$\r$\n"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecApp}
    FileWrite $2 "$INSTDIR\${APP_FILE}$\r$\n"
    FileWrite $2 "$INSTDIR\${RENDER_FILE}$\r$\n"
    FileWrite $2 "${SHORTCUT}$\r$\n"
  ${EndIf}
  FileClose $2

  ; What was really written, in KB, as the programs list shows it.
  ${GetSize} "${VST3_DIR}" "/S=0K" $3 $4 $5
  ${GetSize} "$INSTDIR" "/S=0K" $4 $5 $6
  IntOp $3 $3 + $4
  ${GetSize} "$Vst3PresetsDir" "/S=0K" $4 $5 $6
  IntOp $3 $3 + $4
  ${If} $1 != ""
    ${GetSize} "$Vst2Dir" "/M=${PRODUCT}.dll /S=0K /G=0" $4 $5 $6
    IntOp $3 $3 + $4
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $3
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  ; Two short lines each: the box under the list holds no more.
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} "The VST3 plug-in and its factory presets, in the folders where every VST3 host finds them."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2} "${PRODUCT}.dll, for hosts without VST3 support, in a folder you choose next."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecApp} "${PRODUCT}.exe, to play without a host (Start menu), and the renderer velmor-render.exe."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Both halves run in a 64-bit view of the machine: the registry keys and folders the plug-ins and
; the programs list live in are the 64-bit ones.
!macro UseNativeView
  !if ${NSIS_PTR_SIZE} <= 4
    ; Only a 32-bit build of this script is redirected, and only a 64-bit Windows can take the
    ; 64-bit plug-ins.
    ${IfNot} ${RunningX64}
      MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} needs a 64-bit version of Windows." /SD IDOK
      Abort
    ${EndIf}
    ${DisableX64FSRedirection}
  !endif
  SetRegView 64
!macroend

; The all-users folder for both halves; the context goes back to the default, the current user.
!macro FindPresetsFolder
  SetShellVarContext all
  StrCpy $Vst3PresetsDir "$APPDATA\${VST3_PRESETS_SUBDIR}"
  SetShellVarContext current
!macroend

Function .onInit
  !insertmacro UseNativeView
  !insertmacro FindPresetsFolder

  ; Offer the folder of the last install, else the customary one.
  StrCpy $Vst2Dir "$PROGRAMFILES64\VSTPlugins"
  ReadRegStr $0 HKLM "${PRODUCT_KEY}" "VST2Library"
  ${If} $0 != ""
    ${GetParent} $0 $Vst2Dir
  ${EndIf}

  ${GetParameters} $R0
  ; A shell quoting the whole argument ("/VST2DIR=C:\My Plugins") hides it from GetOptions,
  ; which skips quoted text; moving the quote behind the = gives the form it reads.
  ${WordReplace} $R0 '"/VST2DIR=' '/VST2DIR="' "+" $R0
  ClearErrors
  ${GetOptions} $R0 "/VST2DIR=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 != ""
    StrCpy $Vst2Dir $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOVST2" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecVst2}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOAPP" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecApp}
  ${EndIf}
FunctionEnd

; The finish page offers to start the app only when it was installed.
Function OfferAppOnlyWhenInstalled
  ${IfNot} ${SectionIsSelected} ${SecApp}
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

Function SkipVst2DirUnlessSelected
  ${IfNot} ${SectionIsSelected} ${SecVst2}
    Abort
  ${EndIf}
FunctionEnd

; Removes the VST 2 library named in $0, and its folder when nothing else is left in it.
!macro RemoveVst2Library un
  Function ${un}RemoveVst2Library
    Delete "$0"
    ${GetParent} "$0" $R9
    RMDir "$R9"
  FunctionEnd
!macroend
!insertmacro RemoveVst2Library ""
!insertmacro RemoveVst2Library "un."

; Removes the app, the renderer and the shortcut, and the app's own settings of the user running
; this (the audio device and the window's place), which nothing but the app reads.
!macro RemoveApp un
  Function ${un}RemoveApp
    SetShellVarContext all
    Delete "${SHORTCUT}"
    Delete "$INSTDIR\${APP_FILE}"
    Delete "$INSTDIR\${RENDER_FILE}"
    SetShellVarContext current
    RMDir /r "$APPDATA\${PRODUCT}"
  FunctionEnd
!macroend
!insertmacro RemoveApp ""
!insertmacro RemoveApp "un."

Function un.onInit
  !insertmacro UseNativeView
  !insertmacro FindPresetsFolder
FunctionEnd

Section "Uninstall"
  ReadRegStr $0 HKLM "${PRODUCT_KEY}" "VST2Library"
  ${If} $0 != ""
    Call un.RemoveVst2Library
  ${EndIf}

  ; The bundle may carry the system attribute given for its icon.
  SetFileAttributes "${VST3_DIR}" NORMAL
  RMDir /r "${VST3_DIR}"
  ; The presets, then the publisher's and the presets' folders once nothing else is in them.
  RMDir /r "$Vst3PresetsDir"
  ${GetParent} "$Vst3PresetsDir" $1
  RMDir "$1"
  ${GetParent} "$1" $1
  RMDir "$1"

  Call un.RemoveApp
  Delete "$INSTDIR\${LICENSE_NAME}"
  Delete "$INSTDIR\${RECORD_FILE}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; The publisher's folder goes too once no other product of ours is in it.
  ${GetParent} "$INSTDIR" $1
  ${GetFileName} "$1" $2
  ${If} $2 == "${PUBLISHER}"
    RMDir "$1"
  ${EndIf}

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "${PUBLISHER_KEY}"
SectionEnd

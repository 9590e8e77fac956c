; Windows installer for Velmor: the VST3 bundle into the system's VST3 folder, and optionally the
; VST 2 library into a folder of the user's choice.
;
; Every input comes from the command line, so the build decides what is packaged:
;   makensis -WX -V2 -DVERSION=1.0.1 -DVST3_BUNDLE=/abs/Velmor.vst3 -DVST2_LIBRARY=/abs/Velmor.dll
;            -DLICENSE_FILE=/abs/LICENSE.txt -DOUTFILE=/abs/Velmor-1.0.1-win64-setup.exe Velmor.nsi
;
; Silent use:  setup.exe /S [/NOVST2] [/VST2DIR=<folder>]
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
!insertmacro RequireDefine VST2_LIBRARY
!insertmacro RequireDefine LICENSE_FILE
!insertmacro RequireDefine OUTFILE

!define PRODUCT "Velmor"
!define PUBLISHER "Tamrik"
; The product's own key, and its entry in the list of installed programs.
!define PRODUCT_KEY "Software\${PUBLISHER}\${PRODUCT}"
!define PUBLISHER_KEY "Software\${PUBLISHER}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_DIR "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define RECORD_FILE "Installed files.txt"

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

; Where the VST 2 library goes; chosen on its own page or with /VST2DIR=.
Var Vst2Dir

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_TEXT "VST 2 Plug-in Folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the folder your host scans for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup will put the VST 2 plug-in ${PRODUCT}.dll in the folder below. To use another folder, click Browse and select it. The VST3 plug-in always goes into the system's VST3 folder."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2 plug-in folder"
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipVst2DirUnlessSelected
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES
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
SectionEnd

Section "VST 2 plug-in" SecVst2
  SetOutPath "$Vst2Dir"
  File "/oname=${PRODUCT}.dll" "${VST2_LIBRARY}"
SectionEnd

; Last, so that the record and the size cover everything the sections above installed.
Section "-Uninstaller and record"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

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
  ${If} $1 != ""
    WriteRegStr HKLM "${PRODUCT_KEY}" "VST2Library" "$1"
  ${Else}
    DeleteRegValue HKLM "${PRODUCT_KEY}" "VST2Library"
  ${EndIf}

  ; The same record in words, for whoever looks into the folder.
  FileOpen $2 "$INSTDIR\${RECORD_FILE}" w
  FileWrite $2 "${PRODUCT} ${VERSION}$\r$\n"
  FileWrite $2 "${VST3_DIR}$\r$\n"
  ${If} $1 != ""
    FileWrite $2 "$1$\r$\n"
  ${EndIf}
  FileClose $2

  ; What was really written, in KB, as the programs list shows it.
  ${GetSize} "${VST3_DIR}" "/S=0K" $3 $4 $5
  ${GetSize} "$INSTDIR" "/S=0K" $4 $5 $6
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
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} "The VST3 plug-in, installed into the system's VST3 folder where every VST3 host finds it."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2} "The VST 2 plug-in ${PRODUCT}.dll, for hosts without VST3 support, installed into a folder you choose next."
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

Function .onInit
  !insertmacro UseNativeView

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

Function un.onInit
  !insertmacro UseNativeView
FunctionEnd

Section "Uninstall"
  ReadRegStr $0 HKLM "${PRODUCT_KEY}" "VST2Library"
  ${If} $0 != ""
    Call un.RemoveVst2Library
  ${EndIf}

  ; The bundle may carry the system attribute given for its icon.
  SetFileAttributes "${VST3_DIR}" NORMAL
  RMDir /r "${VST3_DIR}"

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

# Who Velmor is towards hosts. Every format reads these values from here, so a Windows build with
# the AAX and VST 2 SDKs needs no other change.

set(VELMOR_PRODUCT_NAME        "Velmor")
set(VELMOR_DESCRIPTION         "Velmor")
set(VELMOR_COMPANY_NAME        "Tamrik")
set(VELMOR_COMPANY_WEBSITE     "https://tamrik.example.com")
set(VELMOR_COMPANY_EMAIL       "support@tamrik.example.com")
set(VELMOR_MANUFACTURER_CODE   "T4mk")
set(VELMOR_PLUGIN_CODE         "V3lm")
set(VELMOR_VERSION             "1.0.1") # version code 0x10001 = 65537
set(VELMOR_RELEASE_DATE        "2026-12-14") # of this version; the packages' changelog and manual pages
set(VELMOR_BUNDLE_ID           "com.tamrik.Velmor")
set(VELMOR_LV2_URI             "https://tamrik.example.com/plugins/Velmor")

# (inputs, outputs): stereo first, then mono. Nothing else is offered to hosts.
set(VELMOR_CHANNEL_CONFIGURATIONS "{2, 2}, {1, 1}")

# AAX: identifier, and ePlugInCategory_Effect, which JUCE turns into the bit 0x2000 (8192).
set(VELMOR_AAX_IDENTIFIER      "com.tamrik.Velmor")
set(VELMOR_AAX_CATEGORY        "ePlugInCategory_Effect")

# VST 2: an effect (kPlugCategEffect, 1), no MIDI ports.
set(VELMOR_VST2_CATEGORY       "kPlugCategEffect")

set(VELMOR_VST3_CATEGORIES     "Fx")

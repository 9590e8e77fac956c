/*
 * These tests check how a processor saves its state to a binary block and restores it again, and
 * which input it refuses. The helpers below take a block out, build one from hand-written XML
 * text, push one in, and read the parameters as a list that can be compared whole. A test usually
 * sets values through the parameter manager, passes a block through restore, then compares values
 * and preset name. Restored values show in the parameters at once but reach the engine only at the
 * next processed block, so tests that look at the engine process a silent block first.
 */
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock saveState(TemplateEffectAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Wraps hand-written XML in JUCE's own binary envelope, so a test can control the content while
// the header stays valid. The text must parse, because the result of parseXML is dereferenced
// without a check.
juce::MemoryBlock stateFromXml(const juce::String& xmlText)
{
    auto xml = juce::parseXML(xmlText);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}

// Values come out in the order of ParameterIds::all for every processor, so two results can be
// compared element by element.
std::vector<float> allValues(TemplateEffectAudioProcessor& processor)
{
    std::vector<float> values;
    for (const char* id : ParameterIds::all)
        values.push_back(processor.getParameterManager().getParameterValue(id));
    return values;
}

void restore(TemplateEffectAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), int(block.getSize()));
}
} // namespace

TEST(State, EnvelopeLayout)
{
    TemplateEffectAudioProcessor processor;
    const auto block = saveState(processor);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    // Nine bytes are the envelope alone: four of magic, four of length and one closing zero. The
    // assertion ends the test before the indexing below could run past a shorter block.
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    // The length is little-endian: bytes 2c 01 00 00 give 0x2c + 0x100 = 300. Each byte is widened
    // to unsigned 32 bits first, because a top byte of 0x80 or more shifted by 24 would overflow a
    // signed int.
    const uint32_t length = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    EXPECT_EQ(length, block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), int(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Velmor_1");
    EXPECT_EQ(xml->getStringAttribute("PRESET_NAME"), "blank");
    // The count covers all child elements, while the loop below looks up each known id, so an
    // extra element fails here even if every id is found.
    EXPECT_EQ(xml->getNumChildElements(), 10);
    for (const char* id : ParameterIds::all)
    {
        auto* param = xml->getChildByAttribute("id", id);
        ASSERT_NE(param, nullptr) << id;
        EXPECT_EQ(param->getTagName(), "PARAM");
    }
}

TEST(State, RoundTripIntoASecondInstance)
{
    TemplateEffectAudioProcessor source;
    auto& manager = source.getParameterManager();
    manager.setParameterValue("delayTimeMsId", 1234.5f);
    // The value is read back instead of assuming 1234.5, so the test holds even if the parameter
    // rounds what it is given.
    const float restoredMs = manager.getParameterValue("delayTimeMsId");
    manager.setParameterValue("delayFlavorId", 3);
    manager.setParameterValue("delayPingPongId", 1);
    manager.setParameterValue("backgroundThemeId", 0);

    RecordingProcessor target;
    target.prepareToPlay(48000, 128);
    // Drops anything recorded while preparing, so the emptiness check further down speaks only
    // about the restore.
    target.handled.clear();
    restore(target, saveState(source));

    EXPECT_EQ(allValues(target), allValues(source));
    EXPECT_EQ(target.getParameterManager().getParameterValue("backgroundThemeId"), 0.0f);
    EXPECT_EQ(target.getPresetName(), "blank");

    // Restored values reach the engine at the next block, all together.
    EXPECT_TRUE(target.handled.empty());
    processSilentBlock(target);
    EXPECT_EQ(target.getEngine().getFlavour(), 3);
    EXPECT_TRUE(target.getEngine().getPingPong());
    EXPECT_DOUBLE_EQ(target.getEngine().getDelayTimeMs(), double(restoredMs));
}

TEST(State, RootTagIsComparedWithoutCaseAndOtherTagsAreIgnored)
{
    TemplateEffectAudioProcessor processor;
    restore(processor, stateFromXml(R"(<velmor_1 PRESET_NAME="mine"><PARAM id="delayFeedbackId" value="12"/></velmor_1>)"));
    EXPECT_EQ(processor.getParameterManager().getParameterValue("delayFeedbackId"), 12.0f);
    EXPECT_EQ(processor.getPresetName(), "mine");

    // Taken after the first restore, so the state with the foreign root is measured against
    // feedback 12 and the name "mine", and a load that got through would show as 90 and "x".
    const auto before = allValues(processor);
    restore(processor, stateFromXml(R"(<Other PRESET_NAME="x"><PARAM id="delayFeedbackId" value="90"/></Other>)"));
    EXPECT_EQ(allValues(processor), before);
    EXPECT_EQ(processor.getPresetName(), "mine");
}

// A parameter missing from the state keeps its value, and an unknown id is passed over without
// spoiling its neighbours. The preset name behaves differently: a missing attribute makes it empty
// instead of keeping the old one.
TEST(State, PartialStatesKeepWhatTheyDoNotMention)
{
    TemplateEffectAudioProcessor processor;
    processor.getParameterManager().setParameterValue("delayFeedbackId", 77);
    restore(processor, stateFromXml(R"(<Velmor_1><PARAM id="delayDuckingId" value="40"/>)"
                                    R"(<PARAM id="unknownId" value="3"/></Velmor_1>)"));
    EXPECT_EQ(processor.getParameterManager().getParameterValue("delayFeedbackId"), 77.0f);
    EXPECT_EQ(processor.getParameterManager().getParameterValue("delayDuckingId"), 40.0f);
    EXPECT_EQ(processor.getPresetName(), "");

    // The empty preset name is written back by the next save.
    auto xml = juce::AudioProcessor::getXmlFromBinary(saveState(processor).getData(), int(saveState(processor).getSize()));
    ASSERT_NE(xml, nullptr);
    // getStringAttribute returns an empty string for a missing attribute as well, so only
    // hasAttribute proves that the name was written.
    EXPECT_TRUE(xml->hasAttribute("PRESET_NAME"));
    EXPECT_EQ(xml->getStringAttribute("PRESET_NAME"), "");
}

TEST(State, ShortForeignOrCorruptDataChangesNothing)
{
    TemplateEffectAudioProcessor processor;
    processor.getParameterManager().setParameterValue("delayWetOutId", 150);
    const auto before = allValues(processor);
    const auto good = saveState(processor);

    // Each entry but the default-constructed one starts from the same good block and gets its own
    // kind of damage, so a failure points at one check in the loader.
    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back(good.getData(), 8);                 // header only
    bad.emplace_back(good.getData(), 3);
    bad.emplace_back();                                    // empty
    auto wrongMagic = good;
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    bad.push_back(wrongMagic);
    auto brokenXml = good;
    // The text starts at offset 8, so this puts a stray opening bracket on its fifth character
    // while the header stays intact.
    static_cast<char*>(brokenXml.getData())[12] = '<';
    bad.push_back(brokenXml);
    auto negativeLength = good;
    // Byte 7 is the highest byte of the length, so 0x80 sets the sign bit and the length turns
    // negative when read as a signed 32-bit number.
    static_cast<uint8_t*>(negativeLength.getData())[7] = 0x80;
    bad.push_back(negativeLength);
    bad.emplace_back(good.getData(), good.getSize() / 2); // truncated text
    auto brokenCharacter = good;                           // a multi-byte lead byte cut off at the end
    // The last byte of the block is the closing zero, so these are the last two bytes of text.
    // 0xe2 announces three bytes, and a decoder that trusted it would swallow the terminator too.
    static_cast<uint8_t*>(brokenCharacter.getData())[good.getSize() - 3] = 0xe2;
    static_cast<uint8_t*>(brokenCharacter.getData())[good.getSize() - 2] = 0x01;
    bad.push_back(brokenCharacter);
    auto overlongCharacter = good; // "SE" of PRESET_NAME as one overlong two-byte character
    const auto text =
        juce::String::fromUTF8(static_cast<const char*>(good.getData()) + 8, int(good.getSize()) - 8);
    // Skipping the three letters "PRE" lands on the "S". The index counts characters, and adding 8
    // turns it into an offset in the block, which works while the text before it is plain ASCII.
    const int se = text.indexOf("PRESET_NAME") + 3;
    // 0xc1 0xac decodes to 0x40 + 0x2c = 0x6c, a value that fits in one byte, which is what makes
    // the two-byte form overlong.
    static_cast<uint8_t*>(overlongCharacter.getData())[8 + se] = 0xc1;
    static_cast<uint8_t*>(overlongCharacter.getData())[8 + se + 1] = 0xac;
    bad.push_back(overlongCharacter);
    // A processing instruction inside the root with text after it: JUCE's reader would never return.
    const auto withInstruction = text.replace("<PARAM", "<?pi?> text <PARAM");
    // Keeps only the eight header bytes and appends the changed text with its closing zero. The
    // loop below rewrites the length to match, so the block can be refused only for its content.
    auto instructionInside = good;
    instructionInside.setSize(8);
    instructionInside.append(withInstruction.toRawUTF8(), withInstruction.getNumBytesAsUTF8() + 1);
    const auto textLength = std::uint32_t(withInstruction.getNumBytesAsUTF8());
    for (int k = 0; k < 4; ++k)
        static_cast<uint8_t*>(instructionInside.getData())[4 + k] = uint8_t(textLength >> (8 * k));
    bad.push_back(instructionInside);

    for (const auto& block : bad)
    {
        // A fresh target for each block keeps one bad load from hiding another. It is set to 150
        // like the source, since the expected values were taken there.
        TemplateEffectAudioProcessor target;
        target.getParameterManager().setParameterValue("delayWetOutId", 150);
        restore(target, block);
        EXPECT_EQ(allValues(target), before) << block.getSize();
        EXPECT_EQ(target.getPresetName(), "blank");
    }
    restore(processor, juce::MemoryBlock());
    processor.setStateInformation(nullptr, 0);
    EXPECT_EQ(allValues(processor), before);
}

TEST(State, ValuesThatAreNotFiniteNumbersKeepTheCurrentValue)
{
    TemplateEffectAudioProcessor processor;
    processor.prepareToPlay(48000, 64);
    auto& manager = processor.getParameterManager();
    manager.setParameterValue("delayWetOutId", 150);
    manager.setParameterValue("delayFeedbackId", 30);
    // Entries are judged one by one: the two non-finite values are skipped, while the valid 25 in
    // the same state still applies.
    restore(processor, stateFromXml(R"(<Velmor_1><PARAM id="delayWetOutId" value="nan100.0"/>)"
                                    R"(<PARAM id="delayFeedbackId" value="-inf"/>)"
                                    R"(<PARAM id="delayDuckingId" value="25"/></Velmor_1>)"));
    EXPECT_EQ(manager.getParameterValue("delayWetOutId"), 150.0f);
    EXPECT_EQ(manager.getParameterValue("delayFeedbackId"), 30.0f);
    EXPECT_EQ(manager.getParameterValue("delayDuckingId"), 25.0f);

    processSilentBlock(processor);
    // The gain is the square of the percentage as a fraction: 150 gives 1.5, and 1.5 * 1.5 = 2.25.
    // A NaN that had slipped through would show up here.
    EXPECT_DOUBLE_EQ(processor.getEngine().getWetGain(), 2.25);
}

TEST(State, SavedValuesAreTheValuesTheParametersHold)
{
    // Each entry reaches a parameter that is already at the value the text clamps or resolves to,
    // so JUCE's tree alone would keep the text and save it again.
    const char* damaged[] = {
        R"(<Velmor_1><PARAM id="delayFeedbackId" value="500"/></Velmor_1>)",
        R"(<Velmor_1><PARAM id="delayFeedbackId" value="-3"/></Velmor_1>)",
        R"(<Velmor_1><PARAM id="delayFeelId" value="1.d" value="100.0"/></Velmor_1>)",
        R"(<Velmor_1><PARAM id="delayDuckingId" value="7"/><PARAM id="delayDuckingId" value="700"/></Velmor_1>)",
        R"(<Velmor_1><PARAM id="delayDuckingId" value="7"/><OTHER id="delayDuckingId" value="nan"/></Velmor_1>)",
        R"(<Velmor_1 PRESET_NAME="a" PRESET_NAME="b"><PARAM id="delayFeedbackId" base64:value="AAAA"/></Velmor_1>)",
    };
    for (const char* text : damaged)
    {
        SCOPED_TRACE(text);
        TemplateEffectAudioProcessor first;
        auto& manager = first.getParameterManager();
        // With these starting values, a text of 500 or 700 that clamps to 100 changes nothing in
        // the parameter, which is the case where stale text could survive in the tree.
        manager.setParameterValue("delayFeedbackId", 100);
        manager.setParameterValue("delayFeelId", 2);
        manager.setParameterValue("delayDuckingId", 100);
        restore(first, stateFromXml(text));
        const auto saved = saveState(first);

        auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), int(saved.getSize()));
        ASSERT_NE(xml, nullptr);
        // Whatever the damaged text said, the saved number must equal the held one. It is narrowed
        // to float because the parameters hold floats.
        for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
            EXPECT_EQ(float(param->getDoubleAttribute("value")),
                      manager.getParameterValue(param->getStringAttribute("id")))
                << param->getStringAttribute("id");

        // The second generation must reproduce the first byte for byte, so saving and loading
        // again cannot make the state drift.
        TemplateEffectAudioProcessor second;
        restore(second, saved);
        EXPECT_EQ(allValues(second), allValues(first));
        EXPECT_EQ(saveState(second), saved);
        EXPECT_EQ(second.getPresetName(), first.getPresetName());
    }
}

/*
 * Turns the block's time:Position events into the position that getPosition() hands out. The
 * constructor maps the URIs once, so readBlock() only has to compare integers.
 */
#include "formats/lv2/Lv2PlayHead.h"

Lv2PlayHead::Lv2PlayHead(const LV2_URID_Map* map) : numbers(map)
{
    if (map == nullptr)
        return;
    canRead = true;
    atomObject = map->map(map->handle, LV2_ATOM__Object);
    atomBlank = map->map(map->handle, LV2_ATOM__Blank);
    timePosition = map->map(map->handle, LV2_TIME__Position);
    beatsPerMinute = map->map(map->handle, LV2_TIME__beatsPerMinute);
    speed = map->map(map->handle, LV2_TIME__speed);
}

void Lv2PlayHead::readBlock(const LV2_Atom_Sequence* events)
{
    // Cleared before the early return, so a block without events does not repeat the previous
    // block's tempo; playing is kept.
    position = {};
    if (!canRead || events == nullptr)
        return;

    LV2_ATOM_SEQUENCE_FOREACH(events, event)
    {
        if (event->body.type != atomObject && event->body.type != atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != timePosition)
            continue;

        const LV2_Atom* tempoAtom = nullptr;
        const LV2_Atom* speedAtom = nullptr;
        lv2_atom_object_get(object, beatsPerMinute, &tempoAtom, speed, &speedAtom, 0);

        // Several reports in one block merge: tempo 120 in the first and speed 0 in the second
        // give 120, stopped.
        PositionInfo info = position.hasValue() ? *position : PositionInfo{};
        if (const auto bpm = numbers.read(tempoAtom))
            info.setBpm(*bpm);
        if (const auto rate = numbers.read(speedAtom))
            playing = *rate != 0.0;
        info.setIsPlaying(playing);
        position = info;
    }
}

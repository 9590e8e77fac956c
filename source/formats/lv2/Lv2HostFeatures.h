#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <optional>

// Reading what a host offers: its features by URI, and the numbers inside its options and atoms,
// whichever numeric type the host chose to send them in.
namespace Lv2HostFeatures
{
inline const void* find(const LV2_Feature* const* features, const char* uri)
{
    if (features == nullptr)
        return nullptr;
    for (auto* const* feature = features; *feature != nullptr; ++feature)
        if (std::strcmp((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

// The atom number types a host may use, mapped once.
struct NumberTypes
{
    LV2_URID intType = 0, longType = 0, floatType = 0, doubleType = 0;

    explicit NumberTypes(const LV2_URID_Map* map)
    {
        if (map == nullptr)
            return;
        intType = map->map(map->handle, LV2_ATOM__Int);
        longType = map->map(map->handle, LV2_ATOM__Long);
        floatType = map->map(map->handle, LV2_ATOM__Float);
        doubleType = map->map(map->handle, LV2_ATOM__Double);
    }

    // The value of a number of any of the four types; nothing for another type or a size that does
    // not match it. Hosts differ in the width they send block lengths in (Audacity sends 64-bit
    // integers where most hosts send 32-bit ones), and both are understood.
    std::optional<double> read(LV2_URID type, std::uint32_t size, const void* value) const
    {
        if (value == nullptr || type == 0)
            return std::nullopt;
        if (type == intType && size == sizeof(std::int32_t))
            return double(load<std::int32_t>(value));
        if (type == longType && size == sizeof(std::int64_t))
            return double(load<std::int64_t>(value));
        if (type == floatType && size == sizeof(float))
            return double(load<float>(value));
        if (type == doubleType && size == sizeof(double))
            return load<double>(value);
        return std::nullopt;
    }

    std::optional<double> read(const LV2_Atom* atom) const
    {
        return atom == nullptr ? std::nullopt : read(atom->type, atom->size, atom + 1);
    }

    // The instance option with this key, if the host gave one.
    std::optional<double> option(const LV2_Options_Option* options, LV2_URID key) const
    {
        for (auto* option = options; option != nullptr && option->key != 0; ++option)
            if (option->context == LV2_OPTIONS_INSTANCE && option->key == key)
                return read(option->type, option->size, option->value);
        return std::nullopt;
    }

private:
    template <typename T>
    static T load(const void* bytes)
    {
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
};
} // namespace Lv2HostFeatures

// The records the CLI and its plugins exchange, with the CLI's own field
// names, and how each travels in gob.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/cfplugin/gob/schema.h"

namespace cfplugin {

// The tests fill this record by position, as in {1, 2, -3}, so the order of the members matters as
// well as their names. The numbers are signed.
struct VersionType {
  std::int64_t Major = 0;
  std::int64_t Minor = 0;
  std::int64_t Build = 0;
};

// The CLI calls this record Usage.
struct CommandUsage {
  std::string Usage;
  // An empty map is left out on the wire; a Go peer then keeps a nil map, which the interop test
  // sees as null.
  std::map<std::string, std::string> Options;  // option name to description
};

// Also filled by position in the tests, down into UsageDetails; a member inserted in the middle
// would shift the values after it.
struct Command {
  std::string Name;
  std::string Alias;
  std::string HelpText;
  CommandUsage UsageDetails;
};

/// What a plugin tells the CLI about itself when it is installed.
struct PluginMetadata {
  std::string Name;
  VersionType Version;
  // Left at its default, this reaches the CLI as 0.0.0.
  VersionType LibraryVersion;
  VersionType MinCliVersion;
  std::vector<Command> Commands;
};

struct ServiceOffering {
  std::string Name;
  std::string DocumentationUrl;
};

struct ServicePlan {
  std::string Name;
  std::string Guid;
};

struct LastOperation {
  std::string Type;
  std::string State;
  std::string Description;
  // Both times are kept as the text the CLI sent; nothing here parses them.
  std::string CreatedAt;
  std::string UpdatedAt;
};

/// A service instance as the CLI describes it (its GetService_Model).
struct ServiceModel {
  std::string Guid;
  std::string Name;
  std::string DashboardUrl;
  // Gob omits a false field, so this default is what a caller sees when the CLI sent nothing.
  bool IsUserProvided = false;
  // The member has the same name as its type, so the type is written with its namespace.
  // Unqualified, the name would mean two things within one class, which C++ does not allow.
  cfplugin::ServiceOffering ServiceOffering;
  cfplugin::ServicePlan ServicePlan;
  cfplugin::LastOperation LastOperation;
};

struct SpaceFields {
  std::string Guid;
  std::string Name;
};

/// The targeted space (the CLI's Space, which embeds SpaceFields: gob sees
/// one field of that name).
struct Space {
  // A member and not a base class, so that the record keeps the extra level gob sends: callers
  // write space.SpaceFields.Guid.
  cfplugin::SpaceFields SpaceFields;
};

}  // namespace cfplugin

namespace cfplugin::gob {

// Each schema pairs the field names used in gob with the members that hold them. Gob matches
// struct fields by name, so the strings must stay equal to the CLI's names even if a C++ member is
// renamed. The schemas run from inner records to outer ones, so each is declared before a schema
// whose record contains it.
template <>
struct Schema<VersionType> {
  static constexpr std::string_view name = "VersionType";
  static constexpr auto fields = std::tuple{Field{"Major", &VersionType::Major}, Field{"Minor", &VersionType::Minor},
                                            Field{"Build", &VersionType::Build}};
};

template <>
struct Schema<CommandUsage> {
  // The CLI's name for the type, which differs from the C++ name. The first field below is called
  // Usage as well, but that one is the text.
  static constexpr std::string_view name = "Usage";
  static constexpr auto fields =
      std::tuple{Field{"Usage", &CommandUsage::Usage}, Field{"Options", &CommandUsage::Options}};
};

template <>
struct Schema<Command> {
  static constexpr std::string_view name = "Command";
  static constexpr auto fields =
      std::tuple{Field{"Name", &Command::Name}, Field{"Alias", &Command::Alias}, Field{"HelpText", &Command::HelpText},
                 Field{"UsageDetails", &Command::UsageDetails}};
};

template <>
struct Schema<PluginMetadata> {
  static constexpr std::string_view name = "PluginMetadata";
  // A member added to the struct does not travel until it is listed here too.
  static constexpr auto fields =
      std::tuple{Field{"Name", &PluginMetadata::Name}, Field{"Version", &PluginMetadata::Version},
                 Field{"LibraryVersion", &PluginMetadata::LibraryVersion},
                 Field{"MinCliVersion", &PluginMetadata::MinCliVersion}, Field{"Commands", &PluginMetadata::Commands}};
};

template <>
struct Schema<ServiceOffering> {
  // The C++ type is named after the field of ServiceModel that holds it; the name in gob is a
  // different one.
  static constexpr std::string_view name = "GetService_ServiceFields";
  static constexpr auto fields =
      std::tuple{Field{"Name", &ServiceOffering::Name}, Field{"DocumentationUrl", &ServiceOffering::DocumentationUrl}};
};

template <>
struct Schema<ServicePlan> {
  static constexpr std::string_view name = "GetService_ServicePlan";
  static constexpr auto fields = std::tuple{Field{"Name", &ServicePlan::Name}, Field{"Guid", &ServicePlan::Guid}};
};

template <>
struct Schema<LastOperation> {
  static constexpr std::string_view name = "GetService_LastOperation";
  static constexpr auto fields =
      std::tuple{Field{"Type", &LastOperation::Type}, Field{"State", &LastOperation::State},
                 Field{"Description", &LastOperation::Description}, Field{"CreatedAt", &LastOperation::CreatedAt},
                 Field{"UpdatedAt", &LastOperation::UpdatedAt}};
};

template <>
struct Schema<ServiceModel> {
  static constexpr std::string_view name = "GetService_Model";
  // The last three fields are records themselves and rely on the schemas above.
  static constexpr auto fields = std::tuple{Field{"Guid", &ServiceModel::Guid},
                                            Field{"Name", &ServiceModel::Name},
                                            Field{"DashboardUrl", &ServiceModel::DashboardUrl},
                                            Field{"IsUserProvided", &ServiceModel::IsUserProvided},
                                            Field{"ServiceOffering", &ServiceModel::ServiceOffering},
                                            Field{"ServicePlan", &ServiceModel::ServicePlan},
                                            Field{"LastOperation", &ServiceModel::LastOperation}};
};

template <>
struct Schema<SpaceFields> {
  static constexpr std::string_view name = "SpaceFields";
  static constexpr auto fields = std::tuple{Field{"Guid", &SpaceFields::Guid}, Field{"Name", &SpaceFields::Name}};
};

template <>
struct Schema<Space> {
  static constexpr std::string_view name = "Space";
  // A single entry: listing Guid and Name here directly would lose the level at which the CLI
  // sends them.
  static constexpr auto fields = std::tuple{Field{"SpaceFields", &Space::SpaceFields}};
};

}  // namespace cfplugin::gob

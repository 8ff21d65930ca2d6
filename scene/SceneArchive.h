#pragma once
// The classes a scene or node archive may hold, registered with the keyed
// unarchiver under their archived class names.

#include "platform/KeyedArchive.h"

// Registers every scene-model class and Texture2D.
void registerSceneArchiveClasses(ClassRegistry& registry = ClassRegistry::shared());
// A registry of its own holding just those classes, made on first use.
const ClassRegistry& sceneArchiveClasses();

// One registration per group of classes, each beside its classes.
void registerNodeArchiveClasses(ClassRegistry& registry);        // TERenderNode, TEAnchor
void registerMeshArchiveClasses(ClassRegistry& registry);        // TERenderMesh, TEMesh, TEMeshSplit, TEMeshAnim, TEMeshAnimKey
void registerSceneRecordArchiveClasses(ClassRegistry& registry); // TEScene and its interaction records
void registerConditionArchiveClass(ClassRegistry& registry);     // TECondition

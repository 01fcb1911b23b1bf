// The names by which the hosts and the tools reach into one game: its scenes, the classes, fields
// and handlers they call or watch, its stored keys, its analytics events and the scene paths of
// the screens the autoplay bot reads. The hosts and tools know none of their own: the app fills
// one value (src/app/game_names.cpp) and hands it over through their options (DriverOptions,
// AutoplayOptions), so that another game on the same engine changes one file.
//
// A plain value with no names filled in is a game the hosts know nothing about: the features
// that need a name report that they cannot find what it names, as for a missing class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk {

struct GameNames {
  struct Scenes {
    std::string boot;      // where a session starts without --start-scene
    std::string menu;      // the main menu
    std::string gameplay;  // the scene of a level
  } scenes;

  // The gameplay scene's controller, as the driver's kit commands and the window's keys use it.
  struct Level {
    std::string controller;     // its class
    std::string enemies;        // its field listing the level's enemy objects (`kill`, `aim`)
    std::string pausePanel;     // its field holding the pause panel object
    std::string pause, resume;  // its handlers for the pause key
    std::string completeSound;  // its field holding the object shown when a level is won
    std::string failPanel;      // its field holding the panel shown when a level is lost
  } level;

  struct Player {
    std::string object;  // the scene object that carries the player's camera (mouse look is on under it)
  } player;

  // Stored preference keys the autoplay ledger holds the game's writes against.
  struct Keys {
    std::string coins;        // the coin balance
    std::string levelPlayed;  // the progress counter
    std::string gunAdCount;   // steps of the all-guns reward
    std::string gunOwned;     // prefix of a gun's ownership key, followed by its number from 1
  } keys;

  // Analytics events as the trace shows them, less a level number at their end.
  struct Analytics {
    std::string levelStart, levelComplete, levelFail, levelSkip, doubleCoins;
  } analytics;

  // The menu's gun prices, by gun index (the ledger checks purchases against them).
  std::vector<int32_t> gunPrices;

  // Scene paths of the screens the autoplay bot presses and reads: its panels, and the objects
  // it looks at during a level. (The buttons within a panel it names itself, from the panel.)
  struct MenuScreens {
    std::string main, train, levels, store, loading, settings, quit, coins;  // panels and the coin label
    int guns = 0, levelButtonsPerPage = 0;
  } menuScreens;
  struct PlayScreens {
    std::string complete, fail, pause, loading;  // panels
    std::string pauseButton, camera, deathSound;
    std::string enemy;  // an enemy's path, followed by its number from 1
    std::string torso;  // the child an enemy is aimed at by, when it has one
    int enemies = 0;
  } playScreens;
};

}  // namespace vk

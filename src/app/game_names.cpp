/*
 * Fills one table with the game's scene, object, key and screen names and hands out the same
 * read-only copy on every call. The strings are plain data that nothing here checks against the
 * scenes, so renaming something in the game means changing it here too.
 */
#include "app/game_names.h"

namespace vk {

namespace {

GameNames make() {
  GameNames n;
  n.scenes = {"Boot", "MainMenu", "GamePlay"};
  n.level.controller = "GameManager";
  n.level.enemies = "enemies";
  n.level.pausePanel = "pauseMenu";
  n.level.pause = "OnPauseClick";
  n.level.resume = "OnResumeClick";
  n.level.completeSound = "completeSound";
  n.level.failPanel = "levelFailMenu";
  n.player.object = "FPS Player";
  // Given by position, so the order matters as much as the spelling.
  n.keys = {"coin_collect", "LevelPlayed", "GunAdCount", "Player"};
  n.analytics = {"LevelStart", "LevelComplete", "LevelFail", "LevelSkip", "2xreward"};
  // Six entries, the same number as `menuScreens.guns` below; the first costs 0.
  n.gunPrices = {0, 2000, 3000, 4000, 5000, 6000};
  n.menuScreens.main = "Canvas/MainMenu/MainPanel";
  n.menuScreens.train = "Canvas/MainMenu/TrainPanel";
  n.menuScreens.levels = "Canvas/MainMenu/LevelPanel";
  n.menuScreens.store = "Canvas/MainMenu/StorePanel";
  n.menuScreens.loading = "Canvas/LoadingPanel";
  n.menuScreens.settings = "Canvas/SettingsPanel";
  n.menuScreens.quit = "Canvas/QuitPanel";
  n.menuScreens.coins = "Canvas/MainMenu/CoinBar/Coins";
  n.menuScreens.guns = 6;
  n.menuScreens.levelButtonsPerPage = 6;
  n.playScreens.complete = "Panels/Level Complete Panel";
  n.playScreens.fail = "Panels/Level Fail Panel";
  n.playScreens.pause = "Panels/Pause Panel";
  n.playScreens.loading = "Panels/Loading Panel";
  n.playScreens.pauseButton = "UI Canvas/Pause Button";
  n.playScreens.camera = "FPS Player/FPS Camera";
  n.playScreens.deathSound = "FPS Player/Death Sound";
  // The trailing space is part of the value.
  n.playScreens.enemy = "Enemies/Enemy ";
  n.playScreens.torso = "Torso";
  n.playScreens.enemies = 5;
  return n;
}

}  // namespace

const GameNames& varnokNames() {
  // Built on the first call; the reference stays valid until the program exits.
  static const GameNames names = make();
  return names;
}

}  // namespace vk
